#pragma once
// The real game's host: an SDL2 window that shows the screen, a PC-style
// keyboard buffer fed from SDL's key and text events, delays on the
// monotonic clock, the time of day, stdout as the console and the bell.
//
// The game is one thread of blocking loops, so the window lives only while
// the game waits: every wait (a delay, a key) keeps the window answering and
// shows the picture whenever a new frame is due. Closing the window throws
// HostStop{StopReason::WindowClosed} out of whichever wait is running.

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/host.h"
#include "host/common/delay_timeline.h"
#include "host/common/key_buffer.h"
#include "host/common/picture.h"
#include "host/common/screen_look.h"
#include "host/sdl/sdl_bell.h"
#include "host/sdl/sdl_presenter.h"
#include "host/sdl/x11_window_loss.h"

namespace vorx {

struct SdlHostOptions {
    const char* title = "VORX";
    // Ask the renderer to wait for the vertical blank when presenting. The
    // game paces itself either way; this is here to measure both.
    bool vsync = false;
};

class SdlHost : public Host {
public:
    using Clock = std::chrono::steady_clock;

    // The keyboard buffer of a PC holds 15 keys; more are dropped.
    static constexpr std::size_t kKeyBufferSize = KeyBuffer::kCapacity;

    // Opens SDL's video (the window stays hidden until the game first
    // waits); throws NoDisplay (sdl_display.h) when there is no display,
    // std::runtime_error when the window cannot be opened.
    explicit SdlHost(SdlHostOptions options = {});
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    std::string takeKey() override;
    // The one keyboard is everyone's: whoever is asked types on it.
    void waitForKey(const Screen& screen, int asked) override;
    void waitDelay(double units, const Screen& screen) override;
    TimeOfDay timeOfDay() override;
    void consoleWrite(std::string_view text) override;
    void bell() override;

    // Called after each frame is shown: the screen version it showed, when
    // making it began and when it was on its way to the display.
    struct FrameShown {
        std::uint64_t version;
        Clock::time_point started, shown;
    };
    std::function<void(const FrameShown&)> onFrameShown;

    // Alt+Enter and F11: the whole screen, 4:3 between black bars and no
    // mouse pointer, or back to the window at the size it had.
    void toggleFullscreen();
    bool fullscreen() const { return fullscreen_; }

    void setTitle(const std::string& title);
    // A note in the title bar for kTitleNoteTime (where the F12 screenshot
    // went), then the title again.
    static constexpr auto kTitleNoteTime = std::chrono::seconds(3);
    void noteInTitle(const std::string& note);

    SDL_Window* window() const { return window_; }
    const SdlBell& bellSound() const { return bell_; }
    // Null when the picture goes straight into the window's own pixels.
    SDL_Renderer* renderer() const { return renderer_; }
    std::size_t keysWaiting() const { return keys_.size(); }
    Clock::duration frameInterval() const { return frameInterval_; }

private:
    void pumpEvents();
    void handle(const SDL_Event& e);
    void pushKey(std::string key);
    void showWindow();
    void setIcon();
    void noteScreen(const Screen& screen, Clock::time_point now);
    bool caretShown(const Screen& screen, Clock::time_point now) const;
    bool frameWanted(const Screen& screen, Clock::time_point now) const;
    // Shows a frame if one is due; true when one was due but held back
    // because it would not be done before `deadline`.
    bool maybeShowFrame(const Screen& screen, const Clock::time_point* deadline);
    void showFrame(const Screen& screen, Clock::time_point now);
    std::optional<Clock::time_point> nextDisplayChange(const Screen& screen, Clock::time_point now) const;
    void waitUntil(std::optional<Clock::time_point> wake);

    X11WindowLoss windowLoss_;  // first made, last gone: it outlives SDL's display
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlPresenter> presenter_;
    std::unique_ptr<std::array<std::uint32_t, kPicturePixels>> picture_;
    KeyBuffer keys_;
    // The screen of the game's latest wait, for F12 to save.
    const Screen* lastScreen_ = nullptr;
    std::string title_;
    std::optional<Clock::time_point> titleNoteUntil_;
    void endTitleNote(Clock::time_point now);
    bool shown_ = false;
    bool fullscreen_ = false;
    int windowedWidth_ = 0, windowedHeight_ = 0;
    SdlBell bell_;

    // What the window shows now, so a frame is made only when it differs.
    bool redrawNeeded_ = true;
    std::uint64_t shownVersion_ = 0;
    bool shownCaret_ = false;

    // The caret blinks from the moment it last moved or the screen changed,
    // so it is steady while a player types.
    ScreenLook seen_;
    Clock::time_point caretSince_{};

    DelayTimeline<Clock::time_point, Clock::duration> timeline_{kDelayTimelineSlack};

    Clock::duration frameInterval_ = std::chrono::microseconds(16667);
    Clock::time_point nextFrameDue_{};
    Clock::time_point lastShown_{};
    // How long showing a frame takes: the median of the last few, so that a
    // one-off (the very first frame, a resize) does not count.
    std::array<Clock::duration, 5> recentCosts_{};
    std::size_t nextCost_ = 0;
    Clock::duration showCost() const;
};

}  // namespace vorx
