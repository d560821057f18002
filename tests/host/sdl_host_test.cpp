// The window host on SDL's offscreen video driver: a real renderer without a
// display, fed with events pushed into SDL's queue.
#include <gtest/gtest.h>

#ifdef VORX_WITH_SDL_HOST

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/keys.h"
#include "core/screen.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/sdl_presenter.h"

namespace vorx {
namespace {

void pushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
}

void pushKeyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void pushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

class SdlHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        host = std::make_unique<SdlHost>();
        openScreen(screen);
    }
    void TearDown() override { host.reset(); }

    std::unique_ptr<SdlHost> host;
    Screen screen;
};

TEST_F(SdlHostTest, KeysArriveInOrderFromPressesAndText) {
    pushText("a");
    pushKeyDown(SDLK_UP);
    pushText("\xC3\xA9" "B");  // e acute and B in one piece of text
    pushKeyDown(SDLK_RETURN);
    pushKeyDown(SDLK_b);  // the press of a letter: its text is what counts
    pushKeyDown(SDLK_KP_4, KMOD_NONE);
    host->waitForKey(screen, kFirstPlayer);
    std::vector<std::string> got;
    for (std::string k = host->takeKey(); !k.empty(); k = host->takeKey()) got.push_back(k);
    EXPECT_EQ(got, (std::vector<std::string>{"a", extendedKey(scan::Up), "\x82", "B", charKey(kEnter),
                                             extendedKey(scan::Left)}));
}

TEST_F(SdlHostTest, TheKeyBufferHoldsFifteenKeysAndDropsTheRest) {
    const char* letters = "abcdefghijklmnopqrst";  // 20 keys
    for (const char* p = letters; *p != 0; ++p) pushText(std::string(1, *p).c_str());
    std::string got;
    for (std::string k = host->takeKey(); !k.empty(); k = host->takeKey()) got += k;
    EXPECT_EQ(got, "abcdefghijklmno");
    // Once read, the buffer takes keys again.
    pushText("z");
    EXPECT_EQ(host->takeKey(), "z");
}

TEST_F(SdlHostTest, ClosingTheWindowStopsEveryKindOfWait) {
    // Each on a fresh window, as closing ends the program.
    const std::vector<std::pair<const char*, std::function<void()>>> waits = {
        {"key wait", [&] { host->waitForKey(screen, kFirstPlayer); }},
        {"delay of ten thousand seconds", [&] { host->waitDelay(1e6, screen); }},
        {"key poll", [&] { host->takeKey(); }},
    };
    for (const auto& [what, wait] : waits) {
        host.reset();
        host = std::make_unique<SdlHost>();
        pushQuit();
        try {
            wait();
            ADD_FAILURE() << what << " went on after the window closed";
        } catch (const HostStop& stop) {
            EXPECT_EQ(stop.reason, StopReason::WindowClosed) << what;
        }
    }
    // Closed while a key is awaited, from outside the game's thread.
    host.reset();
    host = std::make_unique<SdlHost>();
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pushQuit();
    });
    EXPECT_THROW(host->waitForKey(screen, kFirstPlayer), HostStop);
    closer.join();
}

TEST_F(SdlHostTest, DelaysShowTheAnimationAndAKeyWaitShowsTheLatestPicture) {
    std::vector<std::uint64_t> shown;
    host->onFrameShown = [&](const SdlHost::FrameShown& f) { shown.push_back(f.version); };
    // Fifty steps of two units each: one second, long enough for several
    // frames even on a busy machine that draws slowly (a frame is shown at
    // least every quarter of a second).
    for (int step = 0; step < 50; ++step) {
        setPixel(screen, step, 0, 15);
        host->waitDelay(2, screen);
    }
    ASSERT_GE(shown.size(), 4u);
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]);
    // The last step was drawn just before the last delay: a key wait shows
    // it before it waits.
    setPixel(screen, 100, 100, 15);
    pushText("k");
    std::thread later([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pushText("k");
    });
    host->takeKey();
    host->waitForKey(screen, kFirstPlayer);
    later.join();
    EXPECT_EQ(shown.back(), screen.version);
}

TEST_F(SdlHostTest, TheCaretBlinksWhileAKeyIsAwaited) {
    std::vector<std::uint64_t> shown;
    host->onFrameShown = [&](const SdlHost::FrameShown& f) { shown.push_back(f.version); };
    screen.caretOn = true;
    screen.caretRow = 3;
    screen.caretColumn = 7;
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        pushText("x");
    });
    host->waitForKey(screen, kFirstPlayer);
    typist.join();
    // Shown at once, then off and on again at each half blink: the same
    // picture of the game, three or more frames.
    EXPECT_GE(shown.size(), 3u);
    for (auto v : shown) EXPECT_EQ(v, screen.version);
    EXPECT_EQ(host->takeKey(), "x");
}

void pushKeyDownRepeat(SDL_Keycode key, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = 1;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

TEST_F(SdlHostTest, AltEnterAndF11SwitchFullscreenWithoutReachingTheGame) {
    host->waitDelay(1, screen);  // the window is shown once the game waits
    int windowW = 0, windowH = 0;
    SDL_GetWindowSize(host->window(), &windowW, &windowH);
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    auto isFullscreen = [&] { return (SDL_GetWindowFlags(host->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; };

    pushKeyDown(SDLK_RETURN, KMOD_LALT);
    pushKeyDownRepeat(SDLK_RETURN, KMOD_LALT);  // held: switches once
    EXPECT_EQ(host->takeKey(), "");
    EXPECT_TRUE(isFullscreen());
    EXPECT_TRUE(host->fullscreen());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    host->waitDelay(2, screen);
    int outW = 0, outH = 0;
    SDL_GetWindowSizeInPixels(host->window(), &outW, &outH);
    EXPECT_EQ(outW, desktop.w);
    EXPECT_EQ(outH, desktop.h);

    pushKeyDown(SDLK_F11);
    EXPECT_EQ(host->takeKey(), "");
    EXPECT_FALSE(isFullscreen());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    host->waitDelay(2, screen);
    int w = 0, h = 0;
    SDL_GetWindowSize(host->window(), &w, &h);
    EXPECT_EQ(w, windowW);
    EXPECT_EQ(h, windowH);

    pushKeyDown(SDLK_KP_ENTER, KMOD_RALT);
    EXPECT_EQ(host->takeKey(), "");
    EXPECT_TRUE(isFullscreen());
    // Enter alone is still the game's.
    pushKeyDown(SDLK_RETURN);
    EXPECT_EQ(host->takeKey(), charKey(kEnter));
}

TEST(SdlBell, RingsOnASoundDeviceAndFallsSilentAfterwards) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        SdlHost host;
        Screen screen;
        openScreen(screen);
        host.bell();
        EXPECT_TRUE(host.bellSound().heard());
        EXPECT_TRUE(host.bellSound().playing());
        // The tone lasts about a tenth of a second; then the device is let go.
        host.waitDelay(50, screen);
        EXPECT_FALSE(host.bellSound().playing());
        host.bell();
        EXPECT_TRUE(host.bellSound().heard());
    }
    // No sound system at all: the bell is silent and the game goes on.
    setenv("SDL_AUDIODRIVER", "no-such-sound-system", 1);
    {
        SdlHost host;
        Screen screen;
        openScreen(screen);
        EXPECT_NO_THROW(host.bell());
        EXPECT_FALSE(host.bellSound().heard());
        EXPECT_FALSE(host.bellSound().playing());
        EXPECT_NO_THROW(host.waitDelay(1, screen));
    }
    unsetenv("SDL_AUDIODRIVER");
}

TEST_F(SdlHostTest, TheTimeOfDayIsTheLocalClock) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    TimeOfDay t = host->timeOfDay();
    int got = (t.hours * 60 + t.minutes) * 60 + t.seconds;
    int expected = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
    EXPECT_LE(std::abs(got - expected) % (24 * 3600), 2);
    EXPECT_GE(t.hundredths, 0);
    EXPECT_LE(t.hundredths, 99);
}

// The presenter on a window of its own: through SDL's default renderer,
// through the software one, or straight into the window's pixels.
enum class Output { DefaultRenderer, SoftwareRenderer, WindowSurface };

class PresenterTest : public ::testing::TestWithParam<Output> {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("test", 0, 0, 1920, 1080, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        if (GetParam() == Output::WindowSurface) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            ASSERT_TRUE(SdlPresenter::canDrawOnSurface(window)) << SDL_GetError();
            return;
        }
        renderer = SDL_CreateRenderer(window, -1, GetParam() == Output::SoftwareRenderer ? SDL_RENDERER_SOFTWARE : 0);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
    }
    std::unique_ptr<SdlPresenter> presenter() const {
        if (renderer == nullptr) return std::make_unique<SdlPresenter>(window);
        return std::make_unique<SdlPresenter>(renderer);
    }
    void TearDown() override {
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

// Every other row white: each row of the picture must cover the same height
// of the output (1080 / 200 = 5.4 rows), softened only where rows meet.
TEST_P(PresenterTest, RowsAndColumnsComeOutTheSameSizeBetweenBlackBars) {
    if (GetParam() == Output::SoftwareRenderer) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer, &info);
        EXPECT_EQ(info.max_texture_width, 0);
    }
    auto picture = std::make_unique<std::array<std::uint32_t, kPicturePixels>>();
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            (*picture)[static_cast<std::size_t>(y * kScreenWidth + x)] =
                (y % 2 == 0) == (x % 2 == 0) ? 0xFFFFFFFFu : 0xFF000000u;
    auto shown = presenter();
    shown->draw(*picture);
    int w = 0, h = 0;
    auto out = shown->readOutput(w, h);
    ASSERT_EQ(w, 1920);
    ASSERT_EQ(h, 1080);
    ASSERT_EQ(out.size(), std::size_t{1920} * 1080);
    auto grey = [&](int x, int y) { return static_cast<int>(out[static_cast<std::size_t>(y * w + x)] & 0xFF); };

    // Bars: 240 columns each side.
    for (int y = 0; y < h; y += 7) {
        ASSERT_EQ(grey(239, y), 0);
        ASSERT_EQ(grey(1680, y), 0);
    }
    // Down picture column 160 and along picture row 100, both lit on every
    // other cell: each lit cell gives the light of exactly its share of the
    // output (5.4 rows down, 4.5 columns across), wherever its edges fall.
    // Plain nearest-neighbour scaling would give 5 or 6 rows, 4 or 5 columns.
    auto checkEven = [](const std::vector<int>& line, double cell, const char* what) {
        int blended = 0;
        for (int g : line) blended += g != 0 && g != 255;
        int cells = static_cast<int>(line.size() / cell + 0.5);
        // Only where cells meet is anything softened: at most one output
        // pixel for each edge.
        EXPECT_LE(blended, cells) << what;
        for (int c = 0; c < cells; c += 2) {
            int from = std::max(0, static_cast<int>(c * cell) - 1);
            int to = std::min(static_cast<int>(line.size()), static_cast<int>((c + 1) * cell) + 2);
            double light = 0;
            for (int i = from; i < to; ++i) light += line[static_cast<std::size_t>(i)] / 255.0;
            EXPECT_NEAR(light, cell, 0.2) << what << " cell " << c;
        }
    };
    std::vector<int> down, across;
    int column = 240 + static_cast<int>(160.5 * 4.5);
    for (int y = 0; y < h; ++y) down.push_back(grey(column, y));
    int row = static_cast<int>(100.5 * 5.4);
    for (int x = 240; x < 1680; ++x) across.push_back(grey(x, row));
    checkEven(down, 5.4, "down");
    checkEven(across, 4.5, "across");
}

// Frames after small changes, drawn only where the picture changed (into
// the software renderer's or the window's pixels) or whole (on others),
// show what a first frame shows.
TEST_P(PresenterTest, AFrameAfterAChangeShowsWhatAFirstFrameShows) {
    auto picture = std::make_unique<std::array<std::uint32_t, kPicturePixels>>();
    for (std::size_t i = 0; i < picture->size(); ++i)
        (*picture)[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    auto running = presenter();
    running->draw(*picture);
    running->present();
    for (int step = 0; step < 3; ++step) {
        (*picture)[static_cast<std::size_t>(step * 20111 % kPicturePixels)] = 0xFFFFFFFFu;
        for (int x = 100; x < 140; ++x) (*picture)[static_cast<std::size_t>((60 + step) * kScreenWidth + x)] = 0xFF00FF00u;
        running->draw(*picture);
        running->present();
        int w = 0, h = 0;
        auto shown = running->readOutput(w, h);
        auto fresh = presenter();
        fresh->draw(*picture);
        auto expected = fresh->readOutput(w, h);
        ASSERT_FALSE(expected.empty());
        ASSERT_TRUE(shown == expected) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, PresenterTest,
                         ::testing::Values(Output::DefaultRenderer, Output::SoftwareRenderer, Output::WindowSurface),
                         [](const auto& info) {
                             switch (info.param) {
                             case Output::DefaultRenderer: return "DefaultRenderer";
                             case Output::SoftwareRenderer: return "SoftwareRenderer";
                             default: return "WindowSurface";
                             }
                         });

}  // namespace
}  // namespace vorx

#endif
