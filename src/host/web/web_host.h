#pragma once
// The game's host in a web page. The screen goes to the page's canvas, keys
// come from the page's keyboard events into a PC-style buffer of 15, and
// every wait gives the browser back control until it ends: a key wait
// without any timer, a delay on the page's clock, on one timeline as in the
// window. It is the edge of the page's run: the keys given ahead, a
// replay's speed and the run's own clock of the day are the run chain's
// (host/common/run_chain.h), in front of it, as in the window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/host.h"
#include "host/common/delay_timeline.h"
#include "host/common/key_buffer.h"
#include "host/common/screen_look.h"

namespace vorx {

class WebHost : public Host {
public:
    static constexpr std::size_t kKeyBufferSize = KeyBuffer::kCapacity;

    WebHost() = default;

    // What became of a key from the page's keyboard.
    enum class KeyFate { Kept, Lost, HeldBack };
    // A key from the page's keyboard; lost when the buffer is full.
    // `repeat`: the keyboard's own repeat of a key held down. Where repeats
    // are held back (holdBackRepeats), one is not kept while the game has
    // not taken the key before it: a held key never queues more than the
    // game can take, and stops with its release.
    KeyFate keyFromKeyboard(std::string key, bool repeat = false);
    // Offline the buffer is the PC's, repeats and all; the online run holds
    // them back, its keys waiting at times for the room rather than the game.
    void holdBackRepeats(bool on) { holdBackRepeats_ = on; }
    // Called for every key lost to a full buffer (not for repeats held back).
    std::function<void()> onKeyLost;
    // Keys lost to a full buffer, and repeats held back, since the start.
    std::uint64_t keysLost() const { return lost_; }
    std::uint64_t repeatsHeldBack() const { return heldBack_; }

    // The delay units that reached the page (a fast replay's are fewer
    // than the game's).
    double unitsWaited() const { return units_; }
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

    KeyBuffer keyboard_;
    bool holdBackRepeats_ = false;
    std::uint64_t lost_ = 0, heldBack_ = 0;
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
