/*
 * Checks the game's keyboard and timing services against a headless host, whose key queue and
 * clock the tests control. Keys are pushed or supplied on demand and then read back through the
 * game. Time advances only by the units the game waits, or by a scripted list of readings, so the
 * expected times and speed factors are exact numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/keys.h"
#include "core/services.h"
#include "host/script/headless_host.h"
#include "support/test_game.h"

namespace vorx {
namespace {

TEST(ReadKey, OldestFirstAndEmptyWhenNoneIsWaiting) {
    test::TestGame t;
    EXPECT_EQ(readKey(t.game), "");
    t.host.pushKey("a");
    // An extended key travels as one entry of two characters, a zero character and then the scan
    // code, so one read must return both together.
    t.host.pushKey(extendedKey(scan::Up));
    EXPECT_EQ(readKey(t.game), "a");
    std::string up = readKey(t.game);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0], '\0');
    EXPECT_EQ(up[1], 'H');
    EXPECT_EQ(readKey(t.game), "");
}

// Since only the last character counts, an arrow key and a letter can end up the same: Up ends in
// 'H' and is stored as "h", just like the letter key.
TEST(WaitKey, StoresTheLastCharacterLowerCased) {
    struct Case {
        std::string key;
        std::string lastKey;
    };
    const std::vector<Case> cases = {
        {extendedKey(scan::Up), "h"},    {"H", "h"},
        {"h", "h"},                      {extendedKey(scan::Down), "p"},
        {"P", "p"},                      {extendedKey(scan::Left), "k"},
        {"K", "k"},                      {extendedKey(scan::Right), "m"},
        {"M", "m"},                      {extendedKey(scan::F1), ";"},
        {extendedKey(scan::F1 + 9), "d"}, {extendedKey(scan::Home), "g"},
        {charKey(kEnter), "\r"},         {charKey(kEscape), "\x1b"},
        {"5", "5"},                      {"@", "@"},
        {"[", "["},                      {"Z", "z"},
        {"\x8e", "\x8e"},  // only A..Z change
    };
    for (const auto& c : cases) {
        test::TestGame t;
        t.host.pushKey(c.key);
        waitKey(t.game, kFirstPlayer);
        EXPECT_EQ(t.state().lastKey, c.lastKey) << "key of " << c.key.size() << " characters ending in "
                                                << static_cast<int>(static_cast<unsigned char>(c.key.back()));
    }
}

TEST(WaitKey, WaitsUntilAKeyComes) {
    test::TestGame t;
    int waits = 0;
    // Nothing is queued, so the key can only come from this source, and the counter shows that it
    // was asked once.
    t.host.keySource = [&]() -> std::optional<std::string> {
        ++waits;
        return "Q";
    };
    waitKey(t.game, kFirstPlayer);
    EXPECT_EQ(t.state().lastKey, "q");
    EXPECT_EQ(waits, 1);

    test::TestGame none;
    none.state().lastKey = "x";
    // With neither a queued key nor a source the headless host ends the wait by throwing HostStop,
    // and the earlier lastKey must survive.
    EXPECT_THROW(waitKey(none.game, kFirstPlayer), HostStop);
    EXPECT_EQ(none.state().lastKey, "x");
}

// A clock that does not move gives an elapsed time of zero, which must still yield a finite
// factor. The factors expected in this test and the next fit 10 / (elapsed + 0.0001), so zero
// gives 100000.
TEST(CalibrateDelay, StillClockGivesOneHundredThousand) {
    test::TestGame t;
    t.state().speedFactor = 0;
    calibrateDelay(t.game);
    EXPECT_EQ(t.host.console(), "\nCompensating for fast cpus...\n");
    EXPECT_EQ(t.state().speedFactor, 100000.0f);
    EXPECT_EQ(t.host.unitsWaited(), 0.0);
}

// A host whose clock shows one time of day after another, one per reading.
struct SteppingClockHost : HeadlessHost {
    std::vector<TimeOfDay> times;
    std::size_t next = 0;
    // The last time repeats once the list is used up, so further readings are harmless. The list
    // must hold at least one time, because size() - 1 would wrap around on an empty one.
    TimeOfDay timeOfDay() override { return times[std::min(next++, times.size() - 1)]; }
};

TEST(CalibrateDelay, ElapsedTimeIsASinglePrecisionValue) {
    // Across midnight the clock runs backwards and the factor comes out
    // negative. The readings are single values (86399.9921875 and
    // 0.00999999977...), and so is their difference, -86399.984375: the
    // factor is not what the exact difference, -86399.98, would give
    // (-0.00011574077).
    SteppingClockHost host;
    host.times = {{23, 59, 59, 99}, {0, 0, 0, 1}};
    Game g{host};
    calibrateDelay(g);
    EXPECT_EQ(g.state.speedFactor, -0.00011574076f);

    // A plain measurement: 5 hundredths for the 1000 steps, which near noon
    // read as 0.05078125 seconds (not 0.05, which would give 199.6008).
    SteppingClockHost noon;
    // Single values near 43200 lie 1/256 apart, so 43200.05 is stored as 43200 + 13/256, which is
    // where 0.05078125 comes from.
    noon.times = {{12, 0, 0, 0}, {12, 0, 0, 5}};
    Game g2{noon};
    calibrateDelay(g2);
    EXPECT_EQ(g2.state.speedFactor, 196.53606f);
}

TEST(Delay, CountsUnitsAndMovesTheClock) {
    test::TestGame t;
    float before = clockSeconds(t.game);
    EXPECT_EQ(before, 43200.0f);  // the headless day starts at noon
    delay(t.game, 2);
    delay(t.game, 1);
    delay(t.game, 0);
    delay(t.game, -3);
    // Only 2 + 1 units count; zero and negative delays add nothing.
    EXPECT_EQ(t.host.unitsWaited(), 3.0);
    // This makes 100 units in all, and the clock has moved by one second: a unit is a hundredth of
    // a second.
    delay(t.game, 97);
    EXPECT_EQ(clockSeconds(t.game), 43201.0f);
}

TEST(ClockSeconds, HoursMinutesSecondsAndHundredths) {
    test::TestGame t;
    t.host.startTime = {23, 59, 59, 99};
    EXPECT_FLOAT_EQ(clockSeconds(t.game), 86399.99f);
    delay(t.game, 1);
    EXPECT_EQ(clockSeconds(t.game), 0.0f);  // midnight
    // The unit already waited still counts on top of a new start time: 3600 + 120 + 3 + 0.50 +
    // 0.01 = 3723.51.
    t.host.startTime = {1, 2, 3, 50};
    EXPECT_FLOAT_EQ(clockSeconds(t.game), 3723.51f);
}

}  // namespace
}  // namespace vorx
