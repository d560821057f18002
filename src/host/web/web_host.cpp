#include "host/web/web_host.h"

#include <algorithm>
#include <chrono>

#include "core/screen.h"
#include "host/common/wall_clock.h"
#include "host/web/page_bridge.h"

namespace vorx {

namespace {

// However busy the game is, the page gets control back this often, so it
// keeps drawing and answering.
constexpr double kLongestWithoutYieldMs = 16.0;

}  // namespace

WebHost::KeyFate WebHost::keyFromKeyboard(std::string key, bool repeat) {
    if (repeat && holdBackRepeats_ && !keyboard_.empty()) {
        ++heldBack_;
        return KeyFate::HeldBack;
    }
    // No key at all is nothing to keep, and nothing lost.
    if (key.empty() || keyboard_.push(std::move(key))) return KeyFate::Kept;
    ++lost_;
    if (onKeyLost) onKeyLost();
    return KeyFate::Lost;
}

void WebHost::offerPicture(const Screen& s) {
    if (!shown_.update(s)) return;
    // A full row leaves the caret at column 41: it waits at the row's end.
    vorx_page_picture(s.pixels.data(), s.caretOn ? 1 : 0, std::clamp(s.caretRow, 1, kTextRows),
                      std::clamp(s.caretColumn, 1, kTextColumns), s.colour & 0xFF);
}

std::string WebHost::takeKey() { return keyboard_.take(); }

void WebHost::waitForKey(const Screen& screen, int asked) {
    asked_ = asked;
    timeline_.restart();
    offerPicture(screen);
    if (!keyboard_.empty()) return;
    waiting_ = true;
    vorx_page_ended("waiting-for-key");
    while (keyboard_.empty()) vorx_page_wait_key();
    waiting_ = false;
    vorx_page_ended("");
    lastYield_ = vorx_page_now();
}

// Delays keep to one timeline (delay_timeline.h).
void WebHost::waitDelay(double units, const Screen& screen) {
    units_ += units;
    offerPicture(screen);
    double now = vorx_page_now();
    // A delay of no time (a replay at speed 0) only yields now and then.
    if (units <= 0.0) {
        if (now - lastYield_ >= kLongestWithoutYieldMs) {
            vorx_page_sleep(0);
            lastYield_ = vorx_page_now();
        }
        return;
    }
    double deadline = timeline_.delayEnd(now, units * 10.0);
    if (deadline <= now) {
        if (now - lastYield_ < kLongestWithoutYieldMs) return;
        vorx_page_sleep(0);
    }
    // The page's timers may wake a little early; sleep again for the rest.
    while ((now = vorx_page_now()) < deadline) vorx_page_sleep(deadline - now);
    lastYield_ = vorx_page_now();
}

TimeOfDay WebHost::timeOfDay() { return wallClock(std::chrono::system_clock::now()); }

void WebHost::consoleWrite(std::string_view text) { vorx_page_console(text.data(), text.size()); }

void WebHost::bell() { vorx_page_bell(); }

}  // namespace vorx
