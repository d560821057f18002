#include "host/script/headless_host.h"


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

void HeadlessHost::waitForKey(const Screen&, int asked) {
    asked_ = asked;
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

TimeOfDay HeadlessHost::timeOfDay() { return runClock(startTime, units_); }

}  // namespace vorx
