#include "host/sdl/sdl_host.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "core/screen.h"
#include "host/common/wall_clock.h"
#include "host/common/frame_layout.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/sdl_display.h"
#include "host/sdl/sdl_keys.h"
#include "host/common/tank_icon.h"

namespace vorx {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// Half a blink of the caret: on for this long, then off for as long.
constexpr auto kCaretHalfBlink = milliseconds(267);
// If showing frames is so slow that no delay has room for one, a frame is
// still shown at least this often, so animation never freezes.
constexpr auto kLongestWithoutFrame = milliseconds(250);

std::runtime_error sdlError(const char* what) { return std::runtime_error(std::string(what) + ": " + SDL_GetError()); }

}  // namespace

SdlHost::SdlHost(SdlHostOptions options)
    : picture_(std::make_unique<std::array<std::uint32_t, kPicturePixels>>()), title_(options.title) {
#ifdef __linux__
    // Sleeps end within microseconds of when they are due rather than the
    // kernel's default 50: a delay unit is only 10 ms.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
#endif
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, options.vsync ? "1" : "0");
    openVideo();

    SDL_Rect desktop{0, 0, 1280, 1024};
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) desktop = {0, 0, 1280, 1024};
    WindowSize size = comfortableWindowSize(desktop.w, desktop.h);
    window_ = SDL_CreateWindow(options.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        auto error = sdlError("Cannot open the window");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw error;
    }
    windowLoss_.watch(window_);
    SDL_SetWindowMinimumSize(window_, 320, 240);
    setIcon();

    if (drawOnWindowSurface(window_)) {
        presenter_ = std::make_unique<SdlPresenter>(window_);
    } else {
        renderer_ = createRenderer(window_, options.vsync);
        if (renderer_ == nullptr) {
            auto error = sdlError("Cannot draw into the window");
            SDL_DestroyWindow(window_);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            throw error;
        }
        presenter_ = std::make_unique<SdlPresenter>(renderer_, pictureFormat(renderer_, window_));
    }
    SDL_StartTextInput();
}

void SdlHost::setIcon() {
    IconImage icon = tankIcon(64);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
}

SdlHost::~SdlHost() {
    presenter_.reset();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    // Ending a window that is gone draws X errors of its own.
    windowLoss_.settle();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---- Keys and window events ----

void SdlHost::pushKey(std::string key) { keys_.push(std::move(key)); }

void SdlHost::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: throw HostStop{StopReason::WindowClosed};
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) throw HostStop{StopReason::WindowClosed};
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED) {
            redrawNeeded_ = true;
            presenter_->redrawAll();
        }
        break;
    case SDL_KEYDOWN:
        if (isFullscreenToggle(e.key.keysym.sym, e.key.keysym.mod)) {
            if (e.key.repeat == 0) toggleFullscreen();
            break;
        }
        // F12 saves the screen; the game never sees it.
        if (e.key.keysym.sym == SDLK_F12) {
            if (e.key.repeat == 0 && lastScreen_ != nullptr) noteInTitle(saveScreenshot(*lastScreen_));
            break;
        }
        pushKey(keyFromKeyDown(e.key.keysym.sym, e.key.keysym.mod));
        break;
    case SDL_TEXTINPUT:
        for (auto& key : keysFromText(e.text.text)) pushKey(std::move(key));
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        presenter_->dropTextures();
        presenter_->redrawAll();
        redrawNeeded_ = true;
        break;
    default: break;
    }
}

void SdlHost::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) handle(e);
}

void SdlHost::toggleFullscreen() {
    if (!fullscreen_) {
        SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
        SDL_ShowCursor(SDL_DISABLE);
        fullscreen_ = true;
    } else {
        SDL_SetWindowFullscreen(window_, 0);
        if (windowedWidth_ > 0 && windowedHeight_ > 0) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
        SDL_ShowCursor(SDL_ENABLE);
        fullscreen_ = false;
    }
    redrawNeeded_ = true;
    presenter_->redrawAll();
}

void SdlHost::setTitle(const std::string& title) {
    title_ = title;
    if (!titleNoteUntil_) SDL_SetWindowTitle(window_, title.c_str());
}

// Fullscreen hides the title bar, and a terminal may be nowhere in sight:
// the window says it too, for a few seconds.
void SdlHost::noteInTitle(const std::string& note) {
    SDL_SetWindowTitle(window_, ("VORX - " + note).c_str());
    titleNoteUntil_ = Clock::now() + kTitleNoteTime;
}

void SdlHost::endTitleNote(Clock::time_point now) {
    if (!titleNoteUntil_ || now < *titleNoteUntil_) return;
    titleNoteUntil_.reset();
    SDL_SetWindowTitle(window_, title_.c_str());
}

void SdlHost::showWindow() {
    if (shown_) return;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate >= 30 && mode.refresh_rate <= 500)
        frameInterval_ = std::chrono::microseconds(1000000 / mode.refresh_rate);
    shown_ = true;
    redrawNeeded_ = true;
}

// ---- Frames ----

void SdlHost::noteScreen(const Screen& s, Clock::time_point now) {
    if (seen_.update(s)) caretSince_ = now;
}

bool SdlHost::caretShown(const Screen& s, Clock::time_point now) const {
    if (!s.caretOn) return false;
    return (now - caretSince_) / kCaretHalfBlink % 2 == 0;
}

bool SdlHost::frameWanted(const Screen& s, Clock::time_point now) const {
    return redrawNeeded_ || s.version != shownVersion_ || caretShown(s, now) != shownCaret_;
}

void SdlHost::showFrame(const Screen& s, Clock::time_point now) {
    bool caret = caretShown(s, now);
    composePicture(s, caret, *picture_);
    presenter_->draw(*picture_);
    presenter_->present();
    auto after = Clock::now();

    // The next frame is due one refresh later, on a steady schedule while
    // frames follow each other and afresh after a pause.
    nextFrameDue_ = now - nextFrameDue_ < frameInterval_ ? nextFrameDue_ + frameInterval_ : now + frameInterval_;
    recentCosts_[nextCost_] = after - now;
    nextCost_ = (nextCost_ + 1) % recentCosts_.size();
    lastShown_ = after;
    shownVersion_ = s.version;
    shownCaret_ = caret;
    redrawNeeded_ = false;
    if (onFrameShown) onFrameShown({s.version, now, after});
}

SdlHost::Clock::duration SdlHost::showCost() const {
    auto costs = recentCosts_;
    std::sort(costs.begin(), costs.end());
    return costs[costs.size() - 2];
}

bool SdlHost::maybeShowFrame(const Screen& s, const Clock::time_point* deadline) {
    auto now = Clock::now();
    endTitleNote(now);
    noteScreen(s, now);
    bell_.tick(now);
    if (!frameWanted(s, now) || now < nextFrameDue_) return false;
    // A frame that would run past the end of a delay waits for a later
    // chance, so showing does not stretch the game's timing. Only where
    // frames are slower than any delay is one shown anyway, four times a
    // second, and the delays after it make up the time.
    if (deadline != nullptr && now + showCost() > *deadline && now - lastShown_ < kLongestWithoutFrame) return true;
    showFrame(s, now);
    return false;
}

std::optional<SdlHost::Clock::time_point> SdlHost::nextDisplayChange(const Screen& s, Clock::time_point now) const {
    std::optional<Clock::time_point> wake;
    if (frameWanted(s, now)) {
        wake = std::max(now, nextFrameDue_);
    } else if (s.caretOn) {
        auto blinks = (now - caretSince_) / kCaretHalfBlink;
        wake = caretSince_ + (blinks + 1) * kCaretHalfBlink;
    }
    if (bell_.playing() && (!wake || bell_.over() < *wake)) wake = bell_.over();
    if (titleNoteUntil_ && (!wake || *titleNoteUntil_ < *wake)) wake = *titleNoteUntil_;
    return wake;
}

// Sleeps until `wake` (or the next event, or forever without a time) without
// using the processor. SDL counts whole milliseconds and its polling drivers
// can overrun by one, so it waits for the bulk and a plain sleep ends on the
// exact time.
void SdlHost::waitUntil(std::optional<Clock::time_point> wake) {
    SDL_Event e;
    if (!wake) {
        if (SDL_WaitEvent(&e) != 0) handle(e);
        else std::this_thread::sleep_for(milliseconds(10));  // SDL failed to wait: never spin
        return;
    }
    auto now = Clock::now();
    if (*wake <= now) return;
    auto ms = duration_cast<milliseconds>(*wake - now).count();
    if (ms >= 3) {
        int timeout = static_cast<int>(std::min<long long>(ms - 2, INT_MAX));
        if (SDL_WaitEventTimeout(&e, timeout) != 0) handle(e);
        return;
    }
    std::this_thread::sleep_until(*wake);
}

// ---- The host interface ----

std::string SdlHost::takeKey() {
    pumpEvents();
    return keys_.take();
}

void SdlHost::waitForKey(const Screen& screen, int) {
    lastScreen_ = &screen;
    timeline_.restart();
    showWindow();
    while (true) {
        pumpEvents();
        if (!keys_.empty()) return;
        maybeShowFrame(screen, nullptr);
        waitUntil(nextDisplayChange(screen, Clock::now()));
        if (!keys_.empty()) return;
    }
}

// Delays keep to one timeline (delay_timeline.h); no delay ever ends before
// its time on it.
void SdlHost::waitDelay(double units, const Screen& screen) {
    lastScreen_ = &screen;
    auto length = duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(units * 10.0));
    auto deadline = timeline_.delayEnd(Clock::now(), length);
    showWindow();
    while (true) {
        pumpEvents();
        bool deferred = maybeShowFrame(screen, &deadline);
        auto later = Clock::now();
        if (later >= deadline) return;
        auto wake = deferred ? std::nullopt : nextDisplayChange(screen, later);
        waitUntil(wake && *wake < deadline ? *wake : deadline);
    }
}

TimeOfDay SdlHost::timeOfDay() { return wallClock(std::chrono::system_clock::now()); }

void SdlHost::consoleWrite(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void SdlHost::bell() { bell_.ring(); }

}  // namespace vorx
