#include "host/script/headless_host.h"


namespace vorx {

std::string HeadlessHost::takeKey() {
    if (next_ == keys_.size()) return "";
    std::string k = keys_[next_++];
    // Every key is given once: the list is emptied when the last one is
    // taken, so keys pushed one at a time do not pile up.
    if (next_ == keys_.size()) {
        keys_.clear();
        next_ = 0;
    }
    ++keysTaken_;
    if (onKeyTaken) onKeyTaken(k);
    return k;
}

void HeadlessHost::feedKeys(KeyList keys) {
    struct Left {
        KeyList keys;
        std::size_t next = 0;
    };
    auto left = std::make_shared<Left>(Left{std::move(keys)});
    keySource = [left]() -> std::optional<std::string> {
        if (left->next == left->keys.size()) return std::nullopt;
        return left->keys[left->next++];
    };
}

void HeadlessHost::waitForKey(const Screen&, int asked) {
    asked_ = asked;
    if (onKeyWait) onKeyWait();
    if (next_ == keys_.size() && keySource) {
        if (auto k = keySource()) keys_.push_back(*k);
    }
    if (next_ == keys_.size()) throw HostStop{StopReason::WaitingForKey};
}

void HeadlessHost::waitDelay(double units, const Screen&) {
    units_ += units;
    if (units_ > maxUnits) throw HostStop{StopReason::Budget};
}

TimeOfDay HeadlessHost::timeOfDay() { return runClock(startTime, units_); }

}  // namespace vorx
