// F12 in the window: where the picture goes, its name, and that the game
// never sees the key, on SDL's offscreen driver.
#include <gtest/gtest.h>

#ifdef VORX_WITH_SDL_HOST

#include <SDL.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "core/palette.h"
#include "core/screen.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/sdl_host.h"
#include "script_files.h"

namespace vorx {
namespace {

TEST(Screenshot, TheFolderIsThePicturesDirElseHomePicturesElseHere) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir.file("home/Pictures"));
    std::map<std::string, std::string> env;
    auto get = [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(screenshotFolder(get), ".");
    env["HOME"] = dir.file("nohome");  // no Pictures there
    EXPECT_EQ(screenshotFolder(get), ".");
    env["HOME"] = dir.file("home");
    EXPECT_EQ(screenshotFolder(get), dir.file("home/Pictures"));
    // A desktop names the folder in user-dirs.dirs; used once it exists.
    std::filesystem::create_directories(dir.file("home/.config"));
    std::ofstream(dir.file("home/.config/user-dirs.dirs")) << "# written by xdg-user-dirs-update\n"
                                                           << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                           << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(screenshotFolder(get), dir.file("home/Pictures"));
    std::filesystem::create_directories(dir.file("home/Bilder"));
    EXPECT_EQ(screenshotFolder(get), dir.file("home/Bilder"));
    env["XDG_CONFIG_HOME"] = dir.file("elsewhere");  // no user-dirs.dirs there
    EXPECT_EQ(screenshotFolder(get), dir.file("home/Pictures"));
    env["XDG_PICTURES_DIR"] = "";
    EXPECT_EQ(screenshotFolder(get), dir.file("home/Pictures"));
    // A folder named in the environment that does not exist falls back as
    // a missing one does; once it exists, it is the one.
    env["XDG_PICTURES_DIR"] = dir.file("shots");
    EXPECT_EQ(screenshotFolder(get), dir.file("home/Pictures"));
    std::filesystem::create_directories(dir.file("shots"));
    EXPECT_EQ(screenshotFolder(get), dir.file("shots"));

    std::tm t{};
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 1, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7;
    EXPECT_EQ(screenshotName(t), "vorx-20261201-090507.png");
}

class ScreenshotKey : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        host = std::make_unique<SdlHost>();
        openScreen(screen);
        for (int x = 0; x < kScreenWidth; ++x) setPixel(screen, x, 10, static_cast<std::uint8_t>(x % 32));
    }
    void TearDown() override {
        host.reset();
        unsetenv("XDG_PICTURES_DIR");
    }
    void pressF12() {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = SDLK_F12;
        SDL_PushEvent(&e);
        host->waitDelay(1, screen);
    }
    test::ScratchDir dir;
    std::unique_ptr<SdlHost> host;
    Screen screen;
};

TEST_F(ScreenshotKey, F12SavesTheScreenInItsColoursAndNeverReachesTheGame) {
    setenv("XDG_PICTURES_DIR", dir.file("").c_str(), 1);
    pressF12();
    pressF12();  // the same second: a second file, not the first overwritten
    EXPECT_EQ(host->keysWaiting(), 0u);
    EXPECT_EQ(host->takeKey(), "");
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(dir.file("")))
        files.push_back(f.path().filename().string());
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& name : files) {
        EXPECT_EQ(name.rfind("vorx-", 0), 0u) << name;
        test::RgbImage img = test::readPngRgb(dir.file(name));
        ASSERT_TRUE(img.ok) << name;
        ASSERT_EQ(img.width, 320u);
        ASSERT_EQ(img.height, 200u);
        for (unsigned x = 0; x < 320; ++x) {
            const Rgb& c = displayPalette()[screen.pixels[10 * 320 + x]];
            const std::uint8_t* p = img.at(x, 10);
            ASSERT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{c.r, c.g, c.b})) << x;
        }
    }
}

TEST_F(ScreenshotKey, TheWindowSaysWhereInItsTitleForAFewSeconds) {
    setenv("XDG_PICTURES_DIR", dir.file("").c_str(), 1);
    host->setTitle("VORX - replay of a.replay");
    pressF12();
    std::string title = SDL_GetWindowTitle(host->window());
    EXPECT_EQ(title.rfind("VORX - Screenshot saved to " + dir.file("vorx-"), 0), 0u) << title;
    // A title set meanwhile waits for the note to end.
    host->setTitle("VORX");
    EXPECT_EQ(SDL_GetWindowTitle(host->window()), title);
    // Then the title is back, even while the game only waits for a key.
    auto start = SdlHost::Clock::now();
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "q");
    std::thread typist([&] {
        std::this_thread::sleep_until(start + SdlHost::kTitleNoteTime + std::chrono::milliseconds(300));
        SDL_PushEvent(&e);
    });
    while (std::string(SDL_GetWindowTitle(host->window())) != "VORX" &&
           SdlHost::Clock::now() < start + SdlHost::kTitleNoteTime + std::chrono::seconds(2))
        host->waitForKey(screen, 1), (void)host->takeKey();
    typist.join();
    EXPECT_STREQ(SDL_GetWindowTitle(host->window()), "VORX");
}

TEST_F(ScreenshotKey, AFailedWriteSaysWhyAndTheGameGoesOn) {
    // A folder that is there but takes no files, even from root.
    setenv("XDG_PICTURES_DIR", "/proc", 1);
    ::testing::internal::CaptureStderr();
    pressF12();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("screenshot not saved"), std::string::npos) << err;
    EXPECT_NE(err.find("/proc/vorx-"), std::string::npos) << err;
    EXPECT_EQ(std::string(SDL_GetWindowTitle(host->window())).rfind("VORX - Screenshot not saved", 0), 0u);
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "q");
    SDL_PushEvent(&e);
    EXPECT_EQ(host->takeKey(), "q");
}

}  // namespace
}  // namespace vorx

#endif
