#pragma once
// A host in front of another that keeps the time of day of the run itself:
// it starts at noon and moves on with the delay units the game waits, as
// the script runner's clock does. Machines that must play the same game
// from the same keys (the players of an online room and its server) stand
// it closest to the game, so that neither their wall clocks nor how fast
// they count at start-up (the speed factor is measured on this clock, and
// the seed is taken from it) can make their games differ. Everything else
// goes to the inner host unchanged, the delays too: the window still
// shows them in real time.
//
// Made with `ownTime` false it only counts the game's delay units (hosts
// nearer the edge may hand on fewer, a fast replay's) and passes the inner
// host's time of day on.

#include "core/host.h"
#include "host/common/run_clock.h"

namespace vorx {

class VirtualClockHost : public Host {
public:
    explicit VirtualClockHost(Host& inner, bool ownTime = true) : inner_(inner), ownTime_(ownTime) {}

    // The delay units the game has waited.
    double unitsWaited() const { return units_; }
    // The run starts again from the beginning, and so does its clock.
    void restart() { units_ = 0.0; }

    std::string takeKey() override { return inner_.takeKey(); }
    void waitForKey(const Screen& screen, int asked) override { inner_.waitForKey(screen, asked); }
    void waitDelay(double units, const Screen& screen) override {
        units_ += units;
        inner_.waitDelay(units, screen);
    }
    TimeOfDay timeOfDay() override { return ownTime_ ? runClock(kRunClockStart, units_) : inner_.timeOfDay(); }
    void consoleWrite(std::string_view text) override { inner_.consoleWrite(text); }
    void bell() override { inner_.bell(); }

private:
    Host& inner_;
    bool ownTime_ = true;
    double units_ = 0.0;
};

}  // namespace vorx
