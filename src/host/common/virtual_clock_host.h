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

#include "core/host.h"
#include "host/common/run_clock.h"

namespace vorx {

class VirtualClockHost : public Host {
public:
    explicit VirtualClockHost(Host& inner) : inner_(inner) {}

    // The delay units the game has waited.
    double unitsWaited() const { return units_; }

    std::string takeKey() override { return inner_.takeKey(); }
    void waitForKey(const Screen& screen, int asked) override { inner_.waitForKey(screen, asked); }
    void waitDelay(double units, const Screen& screen) override {
        units_ += units;
        inner_.waitDelay(units, screen);
    }
    TimeOfDay timeOfDay() override { return runClock(kRunClockStart, units_); }
    void consoleWrite(std::string_view text) override { inner_.consoleWrite(text); }
    void bell() override { inner_.bell(); }

private:
    Host& inner_;
    double units_ = 0.0;
};

}  // namespace vorx
