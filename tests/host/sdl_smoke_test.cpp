// The real program in a real window: under a virtual X server it starts,
// prints its start-up lines, shows the title and ends on "q" with status 0.
#include <gtest/gtest.h>

#ifdef VORX_GAME_PATH

#include <fstream>
#include <iterator>

#include "host/sdl_xvfb.h"
#include "shell/shell.h"

namespace vorx {
namespace {

using namespace xtest;

TEST(SdlSmoke, TheGameStartsShowsTheTitleAndQuitsOnQ) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb did not start";

    char outName[] = "/tmp/vorx-smoke-XXXXXX";
    int outFd = mkstemp(outName);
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

    std::ifstream out(outName, std::ios::binary);
    std::string printed((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_EQ(printed, "\nCompensating for fast cpus...\n");
    std::remove(outName);
}

}  // namespace
}  // namespace vorx

#endif
