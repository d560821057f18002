// The real program in a real window: under a virtual X server it starts,
// prints its start-up lines, shows the title and ends on "q" with status 0.
#include <gtest/gtest.h>

#ifdef VORX_GAME_PATH

#include <fstream>
#include <iterator>

#include "host/sdl_xvfb.h"
#include "shell/shell.h"
#include "support/scratch_dir.h"
#include "support/whole_file.h"

namespace vorx {
namespace {

using namespace xtest;

TEST(SdlSmoke, TheGameStartsShowsTheTitleAndQuitsOnQ) {
    ASSERT_TRUE(onPath("Xvfb")) << "Xvfb is not installed (scripts/setup.sh test installs it)";
    VirtualDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb did not start";

    test::ScratchDir scratch;
    const std::string outName = scratch.file("stdout.txt");
    int outFd = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(outFd, 0);
    Child game;
    game.start({VORX_GAME_PATH}, {{"DISPLAY", display.name()}}, outFd);
    close(outFd);

    const std::string x = "DISPLAY=" + display.name() + " timeout 20 xdotool ";
    CommandResult found = run(x + "search --sync --onlyvisible --name '^VORX$'");
    ASSERT_EQ(found.status, 0) << "no window named VORX appeared";
    std::string window = trimmed(found.out.substr(0, found.out.find('\n')));
    EXPECT_EQ(trimmed(run(x + "getwindowname " + window).out), "VORX");

    // The first frame follows the mapping closely; look until it is there.
    Image img;
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
        img = screenshot(display.name(), window);
        bool anyLight = false;
        for (std::size_t i = 0; i < img.rgb.size() && !anyLight; ++i) anyLight = img.rgb[i] > 40;
        if (anyLight) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_GT(img.width, 0) << "no screenshot";
    // A comfortable 4:3 window on the 1280 x 1024 desktop.
    EXPECT_EQ(img.width * 3, img.height * 4);
    EXPECT_GE(img.width, 640);
    ShownScreen shown(img);

    // The logo: blocks of light across pixel rows 23..107, black around.
    int logo = 0;
    for (int y = 23; y <= 107; ++y)
        for (int px = 0; px < kScreenWidth; ++px) logo += shown.lit(px, y);
    EXPECT_GT(logo, 320 * 85 / 4);
    for (int px = 0; px < kScreenWidth; ++px) EXPECT_FALSE(shown.lit(px, 10)) << px;

    // The menu, initials in a bright colour c, the rest in c - 8, and the
    // credit line in c.
    auto start = expectText(shown, 15, 16, "Start game");
    auto options = expectText(shown, 16, 16, "Options");
    auto quit = expectText(shown, 17, 16, "Quit");
    std::string credit = kCreditLine;
    auto credits = expectText(shown, 22, 21 - static_cast<int>(credit.size()) / 2, credit);
    int bright = start[0];
    EXPECT_GE(bright, 9);
    EXPECT_LE(bright, 15);
    EXPECT_EQ(options[0], bright);
    EXPECT_EQ(quit[0], bright);
    EXPECT_EQ(start[1], bright - 8);
    EXPECT_EQ(options[1], bright - 8);
    EXPECT_EQ(credits[2], bright);

    run(x + "windowfocus --sync " + window);
    run(x + "mousemove --window " + window + " 20 20");
    run(x + "key q");
    std::optional<int> status = game.waitFor(10000ms);
    ASSERT_TRUE(status.has_value()) << "the game did not end on q";
    EXPECT_EQ(*status, 0);

    EXPECT_EQ(test::readWholeFile(outName), "\nCompensating for fast cpus...\n");
}

// Without a display the game says so in one line, points to the runner
// that needs none, and ends at once: it never waits unseen.
TEST(SdlSmoke, WithoutADisplayTheGameSaysSoAndEnds) {
    std::string unused = "4711";
    while (access(("/tmp/.X11-unix/X" + unused).c_str(), F_OK) == 0) unused += "1";
    for (const std::string& display : {std::string(), ":" + unused}) {
        SCOPED_TRACE("DISPLAY=" + display);
        std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";
        if (!display.empty()) env += "DISPLAY=" + display + " ";
        CommandResult r = run(env + "timeout 10 " VORX_GAME_PATH " 2>&1 >/dev/null");
        EXPECT_EQ(r.status, 1);
        std::string line = trimmed(r.out);
        EXPECT_EQ(line.find('\n'), std::string::npos) << r.out;
        EXPECT_EQ(line.rfind("vorx: no display found", 0), 0u) << r.out;
        EXPECT_NE(line.find("vorx-script plays the game without one"), std::string::npos) << r.out;
    }
}

// Another program destroying the window (not asking the window manager to
// close it) ends the game as closing it does: status 0, nothing printed.
// At the title nothing is drawn until the X errors come; at the names the
// caret blinks, so frames go on being drawn into the window that is gone.
TEST(SdlSmoke, AWindowDestroyedFromOutsideEndsTheGameQuietly) {
    ASSERT_TRUE(onPath("Xvfb")) << "Xvfb is not installed (scripts/setup.sh test installs it)";
    for (const std::string keys : {"", "s"}) {
        SCOPED_TRACE("keys before: '" + keys + "'");
        VirtualDisplay display;
        ASSERT_TRUE(display.start()) << "Xvfb did not start";
        test::ScratchDir scratch;
        const std::string errors = scratch.file("stderr.txt");
        int quiet = open("/dev/null", O_WRONLY);
        Child game;
        game.start({"sh", "-c", "exec \"$0\" 2>\"$1\"", VORX_GAME_PATH, errors}, {{"DISPLAY", display.name()}}, quiet);
        close(quiet);
        const std::string x = "DISPLAY=" + display.name() + " timeout 20 xdotool ";
        CommandResult found = run(x + "search --sync --onlyvisible --name '^VORX$'");
        ASSERT_EQ(found.status, 0) << "no window named VORX appeared";
        std::string window = trimmed(found.out.substr(0, found.out.find('\n')));
        std::this_thread::sleep_for(500ms);
        if (!keys.empty()) {
            run(x + "windowfocus --sync " + window);
            run(x + "key " + keys);
            std::this_thread::sleep_for(500ms);
        }
        run(x + "windowclose " + window);
        std::optional<int> status = game.waitFor(10000ms);
        ASSERT_TRUE(status.has_value()) << "the game went on without its window";
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(test::readWholeFile(errors), "");
    }
}

}  // namespace
}  // namespace vorx

#endif
