#include "host/script/headless_host.h"

#include <cmath>

namespace vorx {

std::string HeadlessHost::takeKey() {
    if (keys_.empty()) return "";
    std::string k = std::move(keys_.front());
    keys_.pop_front();
    ++keysTaken_;
    return k;
}

void HeadlessHost::feedKeys(std::deque<std::string> keys) {
    auto left = std::make_shared<std::deque<std::string>>(std::move(keys));
    keySource = [left]() -> std::optional<std::string> {
        if (left->empty()) return std::nullopt;
        std::string k = std::move(left->front());
        left->pop_front();
        return k;
    };
}

void HeadlessHost::waitForKey(const Screen&) {
    if (onKeyWait) onKeyWait();
    if (keys_.empty() && keySource) {
        if (auto k = keySource()) keys_.push_back(std::move(*k));
    }
    if (keys_.empty()) throw HostStop{StopReason::WaitingForKey};
}

void HeadlessHost::waitDelay(double units, const Screen&) {
    units_ += units;
    if (units_ > maxUnits) throw HostStop{StopReason::Budget};
}

TimeOfDay HeadlessHost::timeOfDay() {
    long long start = ((startTime.hours * 60LL + startTime.minutes) * 60 + startTime.seconds) * 100 + startTime.hundredths;
    long long now = (start + static_cast<long long>(std::floor(units_))) % (24LL * 3600 * 100);
    TimeOfDay t;
    t.hundredths = static_cast<int>(now % 100);
    t.seconds = static_cast<int>(now / 100 % 60);
    t.minutes = static_cast<int>(now / 6000 % 60);
    t.hours = static_cast<int>(now / 360000);
    return t;
}

}  // namespace vorx
