#include "host/common/replay_host.h"

namespace vorx {

void ReplayHost::dropPlayerKeys() {
    while (!inner_.takeKey().empty()) {
    }
}

std::string ReplayHost::takeKey() {
    std::string key;
    if (replaying_) {
        // The inner host is still asked, so its window keeps answering, but
        // what the player pressed meanwhile does not count.
        dropPlayerKeys();
        if (next_ < keys_.size()) {
            key = keys_[next_++];
        } else {
            replaying_ = false;
            if (onReplayOver) onReplayOver();
        }
    } else {
        key = inner_.takeKey();
    }
    if (!key.empty() && onKeyTaken) onKeyTaken(key);
    return key;
}

void ReplayHost::waitForKey(const Screen& screen, int asked) {
    // The next key is at hand: go on at once.
    if (replaying_ && next_ < keys_.size()) return;
    if (replaying_) {
        replaying_ = false;
        dropPlayerKeys();
        if (onReplayOver) onReplayOver();
    }
    inner_.waitForKey(screen, asked);
}

void ReplayHost::waitDelay(double units, const Screen& screen) {
    if (!replaying_)
        inner_.waitDelay(units, screen);
    else
        inner_.waitDelay(speed_ > 0.0 ? units / speed_ : 0.0, screen);
}

}  // namespace vorx
