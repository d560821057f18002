#pragma once
// A host that plays a replay on another host and records what the game
// takes. While the replay's keys last, the game gets them the moment it
// asks, the player's own keys are thrown away, and delays run `speed`
// times faster (at speed 0 they take no time). When the game asks for a key the replay does not have, the
// replay is over: from then on the keyboard and the clock are the inner
// host's own, so a match can be continued from a replay. Every key the game
// takes, the replay's and the player's, goes to `onKeyTaken`.

#include <functional>
#include <string>

#include "core/host.h"
#include "host/common/key_list.h"

namespace vorx {

class ReplayHost : public Host {
public:
    ReplayHost(Host& inner, KeyList keys, double speed = 1.0)
        : inner_(inner), keys_(std::move(keys)), speed_(speed), replaying_(true) {}
    // Only records: every key is the player's and time runs as usual.
    explicit ReplayHost(Host& inner) : inner_(inner) {}

    std::function<void(const std::string&)> onKeyTaken;
    // Called once, when the game first wants a key the replay lacks.
    std::function<void()> onReplayOver;

    bool replaying() const { return replaying_; }

    std::string takeKey() override;
    void waitForKey(const Screen& screen, int asked) override;
    void waitDelay(double units, const Screen& screen) override;
    TimeOfDay timeOfDay() override { return inner_.timeOfDay(); }
    void consoleWrite(std::string_view text) override { inner_.consoleWrite(text); }
    void bell() override { inner_.bell(); }

private:
    void dropPlayerKeys();

    Host& inner_;
    KeyList keys_;
    std::size_t next_ = 0;  // the next key of keys_ to give
    double speed_ = 1.0;
    bool replaying_ = false;
};

}  // namespace vorx
