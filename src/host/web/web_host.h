#pragma once
// The game's host in a web page. The screen goes to the page's canvas, keys
// come from the page's keyboard events into a PC-style buffer of 15, and
// every wait gives the browser back control until it ends: a key wait
// without any timer, a delay on the page's clock, on one timeline as in the
// window.
//
// Keys given ahead (from the page's address) are typed before the keyboard
// takes over. A run with a locked seed also keeps the script runner's clock
// of the day, so its whole state matches the runner's for the same keys.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/host.h"
#include "host/common/delay_timeline.h"
#include "host/common/key_buffer.h"
#include "host/common/screen_look.h"

namespace vorx {

struct WebHostOptions {
    // How many times faster than real time delays pass; 0: no time at all.
    double speed = 1.0;
    // The time of day as the script runner counts it (noon at start-up,
    // moving on with each delay) in place of the real one.
    bool runnerClock = false;
    std::deque<std::string> keysAhead;
};

class WebHost : public Host {
public:
    static constexpr std::size_t kKeyBufferSize = KeyBuffer::kCapacity;

    explicit WebHost(WebHostOptions options);

    // A key from the page's keyboard; dropped when the buffer is full.
    void keyFromKeyboard(std::string key);

    double unitsWaited() const { return units_; }
    // How fast delays pass from now on (see WebHostOptions::speed).
    void setSpeed(double speed) { options_.speed = speed; }
    double speed() const { return options_.speed; }
    // Shows `screen` as it is now: the screen the program left when it ended.
    void show(const Screen& screen) { offerPicture(screen); }
    // True while the game waits for a key that no one has given yet.
    bool waitingForKey() const { return waiting_; }
    // The player the latest key wait asked (1..4), 0 before the first.
    int asked() const { return asked_; }

    std::string takeKey() override;
    void waitForKey(const Screen& screen, int asked) override;
    void waitDelay(double units, const Screen& screen) override;
    TimeOfDay timeOfDay() override;
    void consoleWrite(std::string_view text) override;
    void bell() override;

private:
    void offerPicture(const Screen& screen);

    WebHostOptions options_;
    KeyBuffer keyboard_;
    double units_ = 0.0;
    bool waiting_ = false;
    int asked_ = 0;

    // What the page was last told to show.
    ScreenLook shown_;

    // In the page's milliseconds.
    DelayTimeline<double, double> timeline_{std::chrono::duration<double, std::milli>(kDelayTimelineSlack).count()};
    double lastYield_ = 0.0;
};

}  // namespace vorx
