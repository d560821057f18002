// The browser host's waits, keys and clock, on a page of the test's own:
// a clock that moves only when the host sleeps (each sleep overshooting a
// little, as timers do) and a keyboard the test types on.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/screen.h"
#include "host/common/replay_host.h"
#include "host/common/run_clock.h"
#include "host/common/virtual_clock_host.h"
#include "host/web/page_bridge.h"
#include "host/web/web_host.h"

namespace {

struct FakePage {
    double now = 1000.0;
    double overshoot = 3.0;  // every timer fires this late
    std::vector<double> sleeps;
    std::vector<std::string> ended;
    int pictures = 0, bells = 0;
    std::string console;
    std::function<void()> typeWhenWaiting;
};

FakePage page;

}  // namespace

extern "C" {
void vorx_page_sleep(double ms) {
    page.sleeps.push_back(ms);
    page.now += ms + page.overshoot;
}
void vorx_page_wait_key() {
    ASSERT_TRUE(page.typeWhenWaiting) << "waited for a key that never comes";
    page.typeWhenWaiting();
}
double vorx_page_now() { return page.now; }
void vorx_page_picture(const std::uint8_t*, int, int, int, int) { ++page.pictures; }
void vorx_page_ended(const char* how) { page.ended.push_back(how); }
void vorx_page_console(const char* text, std::size_t length) { page.console.append(text, length); }
void vorx_page_bell() { ++page.bells; }
}

namespace vorx {
namespace {

class WebHostTest : public ::testing::Test {
protected:
    void SetUp() override { page = FakePage{}; }
    Screen screen;
};

TEST_F(WebHostTest, DelaysKeepToOneTimelineHoweverLateTheTimersAre) {
    WebHost host;
    double start = page.now;
    for (int i = 0; i < 100; ++i) host.waitDelay(1.0, screen);
    // 3 ms late each time, but each delay ends 10 ms after the last one's
    // end: only the last lateness shows.
    EXPECT_GE(page.now - start, 1000.0);
    EXPECT_LE(page.now - start, 1000.0 + page.overshoot);
    EXPECT_EQ(host.unitsWaited(), 100.0);

    // Half units too, as the blasts use.
    start = page.now;
    for (int i = 0; i < 40; ++i) host.waitDelay(0.5, screen);
    EXPECT_NEAR(page.now - start, 200.0, page.overshoot);
}

TEST_F(WebHostTest, AKeyWaitOrALongPauseStartsANewTimeline) {
    WebHost host;
    host.waitDelay(10.0, screen);
    page.typeWhenWaiting = [&] { host.keyFromKeyboard("a"); };
    host.waitForKey(screen, kFirstPlayer);
    page.now += 5000.0;  // the player took their time
    double start = page.now;
    host.waitDelay(10.0, screen);
    EXPECT_NEAR(page.now - start, 100.0, page.overshoot);

    // The game itself busy for longer than the slack: no catching up.
    page.now += 80.0;
    start = page.now;
    host.waitDelay(10.0, screen);
    EXPECT_NEAR(page.now - start, 100.0, page.overshoot);
    // Busy for less: the delay ends on the old timeline.
    page.now += 30.0;
    start = page.now;
    host.waitDelay(10.0, screen);
    EXPECT_NEAR(page.now - start, 70.0, page.overshoot);
}

// The page's speed= is the replaying host's, in front of the page's own
// (as the run chain puts them): its delays reach the page shortened, and
// at speed 0 not at all, the page only getting control back now and then.
TEST_F(WebHostTest, AReplaysSpeedShortensDelaysAndZeroOnlyYields) {
    WebHost host;
    ReplayHost fast(host, {"a"}, 4.0);
    double start = page.now;
    for (int i = 0; i < 100; ++i) fast.waitDelay(1.0, screen);
    EXPECT_NEAR(page.now - start, 250.0, page.overshoot);

    page = FakePage{};
    page.overshoot = 0.0;
    WebHost edge;
    ReplayHost instant(edge, {"a"}, 0.0);
    // The game works 1 ms between delays: the page gets control back once
    // every 16 ms or so, never sleeping.
    for (int i = 0; i < 160; ++i) {
        page.now += 1.0;
        instant.waitDelay(50.0, screen);
    }
    EXPECT_EQ(edge.unitsWaited(), 0.0);
    EXPECT_GE(page.sleeps.size(), 9u);
    EXPECT_LE(page.sleeps.size(), 11u);
    for (double ms : page.sleeps) EXPECT_EQ(ms, 0.0);
}

TEST_F(WebHostTest, TheKeyboardHoldsFifteen) {
    WebHost host;
    for (int i = 0; i < 20; ++i) host.keyFromKeyboard(std::string(1, static_cast<char>('a' + i)));
    host.keyFromKeyboard("");
    std::string taken;
    for (std::string k = host.takeKey(); !k.empty(); k = host.takeKey()) taken += k;
    EXPECT_EQ(taken, "abcdefghijklmno");
}

// A held key's repeats, and keys typed while the buffer is full: offline
// the buffer is the PC's (repeats kept until it is full); where repeats are
// held back (online), one waits in the buffer at most. Every key not kept
// is counted, and a lost one is told.
TEST_F(WebHostTest, AHeldKeysRepeatsAndAFullBuffer) {
    struct Case {
        const char* what;
        bool holdBack;
        std::vector<std::pair<std::string, bool>> typed;  // key, repeat
        std::string kept;
        std::uint64_t lost, heldBack;
    };
    std::vector<std::pair<std::string, bool>> held{{"r", false}};
    for (int i = 0; i < 19; ++i) held.emplace_back("r", true);
    std::vector<std::pair<std::string, bool>> heldThenTyped = held;
    heldThenTyped.emplace_back("x", false);
    std::vector<std::pair<std::string, bool>> pressed;
    for (int i = 0; i < 16; ++i) pressed.emplace_back(std::string(1, static_cast<char>('a' + i)), false);
    const Case cases[] = {
        {"offline: a held key fills the buffer", false, held, std::string(15, 'r'), 5, 0},
        {"held back: one repeat waits at most", true, held, "r", 0, 19},
        {"held back: a press after them is kept", true, heldThenTyped, "rx", 0, 19},
        {"presses past fifteen are lost either way", true, pressed, "abcdefghijklmno", 1, 0},
        {"a repeat into an empty buffer is kept", true, {{"r", true}}, "r", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WebHost host;
        host.holdBackRepeats(c.holdBack);
        std::uint64_t told = 0;
        host.onKeyLost = [&] { ++told; };
        for (const auto& [key, repeat] : c.typed) host.keyFromKeyboard(key, repeat);
        std::string taken;
        for (std::string k = host.takeKey(); !k.empty(); k = host.takeKey()) taken += k;
        EXPECT_EQ(taken, c.kept);
        EXPECT_EQ(host.keysLost(), c.lost);
        EXPECT_EQ(told, c.lost);
        EXPECT_EQ(host.repeatsHeldBack(), c.heldBack);
    }
    // Once the game has taken the key before, the next repeat is kept.
    WebHost host;
    host.holdBackRepeats(true);
    EXPECT_EQ(host.keyFromKeyboard("r"), WebHost::KeyFate::Kept);
    EXPECT_EQ(host.keyFromKeyboard("r", true), WebHost::KeyFate::HeldBack);
    EXPECT_EQ(host.takeKey(), "r");
    EXPECT_EQ(host.keyFromKeyboard("r", true), WebHost::KeyFate::Kept);
    EXPECT_EQ(host.takeKey(), "r");
}

TEST_F(WebHostTest, AKeyWaitTellsThePageWhileNoKeyIsThere) {
    WebHost host;
    host.keyFromKeyboard("q");
    host.waitForKey(screen, kFirstPlayer);  // a key is there: no waiting
    EXPECT_TRUE(page.ended.empty());
    EXPECT_EQ(host.takeKey(), "q");

    bool waitingSeen = false;
    page.typeWhenWaiting = [&] {
        waitingSeen = host.waitingForKey();
        host.keyFromKeyboard("z");
    };
    host.waitForKey(screen, kFirstPlayer);
    EXPECT_TRUE(waitingSeen);
    EXPECT_FALSE(host.waitingForKey());
    EXPECT_EQ(page.ended, (std::vector<std::string>{"waiting-for-key", ""}));
    EXPECT_EQ(host.takeKey(), "z");
}

TEST_F(WebHostTest, ThePictureIsOfferedOnlyWhenItChanged) {
    WebHost host;
    host.waitDelay(1.0, screen);
    host.waitDelay(1.0, screen);
    EXPECT_EQ(page.pictures, 1);
    ++screen.version;
    host.waitDelay(1.0, screen);
    EXPECT_EQ(page.pictures, 2);
    screen.caretOn = true;
    host.waitDelay(1.0, screen);
    screen.caretColumn = 5;
    host.waitDelay(1.0, screen);
    EXPECT_EQ(page.pictures, 4);
}

// A locked run keeps the runner's clock of the day: the run's own clock in
// front of the page's host, as the run chain puts it.
TEST_F(WebHostTest, ALockedRunKeepsTheRunnersClock) {
    WebHost host;
    VirtualClockHost clock(host);
    for (int i = 0; i < 7; ++i) clock.waitDelay(150.5, screen);
    TimeOfDay expected = runClock(kRunClockStart, 7 * 150.5);
    TimeOfDay t = clock.timeOfDay();
    EXPECT_EQ(t.hours, expected.hours);
    EXPECT_EQ(t.minutes, expected.minutes);
    EXPECT_EQ(t.seconds, expected.seconds);
    EXPECT_EQ(t.hundredths, expected.hundredths);
    EXPECT_EQ(t.seconds, 10);
    EXPECT_EQ(t.hundredths, 53);
}

}  // namespace
}  // namespace vorx
