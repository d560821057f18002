#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/keys.h"
#include "host/common/key_notation.h"
#include "host/script/script_runner.h"
#include "shell/shell.h"
#include "turn/turn.h"
#include "weapons/weapon_table.h"
#include "weapons/weapons.h"

namespace vorx {
namespace {

constexpr int kBaby = weaponRow("Baby Missile"), kMissile = weaponRow("Missile"),
              kEarthshock = weaponRow("Earthshock"), kDigger = weaponRow("Digger"), kXMissile = weaponRow("X-Missile"),
              kReallyBigNuke = weaponRow("Really Big Nuke"), kDirtBombS = weaponRow("Dirt Bomb S"),
              kDirtRemover = weaponRow("Dirt Remover"), kVolcano = weaponRow("Volcano"), kMoveTank = weaponRow("Move Tank"),
              kMedikit = weaponRow("Medikit"), kWork = weaponRow("Work");

// A key n times in the key notation.
std::string times(int n, const char* key) {
    std::string s;
    for (int i = 0; i < n; ++i) s += key;
    return s;
}
// From the Baby Missile to a row, everything affordable on the way.
std::string upTo(int row) { return times(row - kBaby, "{Up}"); }
std::string downTo(int row) { return times(kWeaponCount - row + kBaby, "{Down}"); }

// Tank 1 (colour 2, texts in 10) makes its weapon choice in a scripted run.
// The keys are handed over one at a time, so that the row shown and the
// screen can be looked at whenever the game waits for the next one.
struct WeaponChoice : ::testing::Test {
    int cash = 2000;
    int x = 100;
    int turns = 1;
    std::vector<int> shown;       // selectedWeapon at every key wait
    std::vector<Screen> screens;  // the screen at every key wait
    std::unique_ptr<ScriptRun> run;

    void play(std::string_view keys, std::deque<float> random = {}) {
        shown.clear();
        screens.clear();
        KeyList pending = parseKeyNotation(keys);
        ScriptOptions o;
        o.randomValues = std::move(random);
        o.program = [this, pending = std::move(pending)](Game& g) {
            setStartValues(g.state);
            loadWeaponTable(g.state);
            openScreen(g.screen);
            g.state.settings.tankCount = 2;
            g.state.currentTank = 1;
            Tank& t = g.state.tanks[1];
            t.x = static_cast<std::int16_t>(x);
            t.y = 100;
            t.health = 100;
            t.cash = static_cast<std::int16_t>(cash);
            auto& host = static_cast<HeadlessHost&>(g.host);
            host.onKeyWait = [this, &g] {
                shown.push_back(g.state.selectedWeapon);
                screens.push_back(g.screen);
            };
            host.feedKeys(pending);
            for (int i = 0; i < turns; ++i) chooseWeapon(g);
        };
        run = runScript(o);
    }
    GameState& state() { return run->game.state; }
    bool finished() const { return run->ended == RunEnd::ProgramEnd; }
};

// Text rows 1..3 as they should read, drawn with the plain text operations.
Screen topRows(std::string_view row1, std::string_view row2, std::string_view row3, int colour = 2) {
    Screen e;
    openScreen(e);
    setColour(e, 15);
    locate(e, 1, 1);
    printText(e, row1, false);
    setColour(e, colour + 8);
    locate(e, 2, 1);
    printText(e, row2, false);
    setColour(e, colour);
    locate(e, 3, 1);
    printText(e, row3, false);
    return e;
}

// Differing pixels of text rows 1..3 (pixel rows 0..23).
int topRowsDiffer(const Screen& a, const Screen& b) {
    int n = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < kScreenWidth; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

TEST_F(WeaponChoice, LineStartsOnTheBabyMissileAndEscapeLeavesAtOnce) {
    play("{Esc}x");
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(topRowsDiffer(screens[0], topRows("Select weapon", "Baby Missile", " 2000 : 0 ")), 0);
    EXPECT_TRUE(finished());  // the x after Escape was never asked for
    EXPECT_TRUE(keyIs(state(), kEscape));
    EXPECT_EQ(state().selectedWeapon, kBaby);
    EXPECT_EQ(state().tanks[1].cash, 2000);
}

TEST_F(WeaponChoice, SteppingSkipsRowsTheTankCannotAfford) {
    struct Case {
        int cash;
        const char* keys;  // Escape follows
        std::vector<int> rows;
    };
    const Case cases[] = {
        // Below 50 only the two free rows are left.
        {40, "{Up}{Up}{Down}{Down}", {kBaby, kWork, kBaby, kWork, kBaby}},
        // A cash equal to the price is enough.
        {100,
         "{Up}{Up}{Up}{Up}{Up}{Down}{Down}",
         {kBaby, kMissile, kEarthshock, kDigger, kMoveTank, kWork, kMoveTank, kDigger}},
        {299, "{Down}{Down}{Down}", {kBaby, kWork, kMoveTank, kDirtBombS}},
        // H and P act as the arrows; any other key leaves the row.
        {2000, "hhPpxK", {kBaby, kMissile, kEarthshock, kMissile, kBaby, kBaby, kBaby}},
        {2000, "{Down}{Down}{Up}{Up}{Up}", {kBaby, kWork, kMedikit, kWork, kBaby, kMissile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        cash = c.cash;
        play(std::string(c.keys) + "{Esc}");
        EXPECT_EQ(shown, c.rows);
        EXPECT_TRUE(finished());
        EXPECT_EQ(state().selectedWeapon, c.rows.back());
        EXPECT_EQ(state().tanks[1].cash, c.cash);  // Escape pays nothing
    }
}

TEST_F(WeaponChoice, TheShownRowReadsNameCashAndPrice) {
    cash = 350;
    play("{Down}{Down}{Esc}");
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(topRowsDiffer(screens[1], topRows("Select weapon", "Work", " 350 : 0 ")), 0);
    EXPECT_EQ(topRowsDiffer(screens[2], topRows("Select weapon", "Medikit", " 350 : 350 ")), 0);
}

TEST_F(WeaponChoice, ReallyBigNukeAsksFirst) {
    cash = 10000;
    const std::string toNuke = downTo(kReallyBigNuke);
    const std::size_t atNuke = toNuke.size() / std::string("{Down}").size();
    for (const char* yes : {"Y", "y"}) {
        SCOPED_TRACE(yes);
        // Declined by n and by Escape, then accepted.
        play(toNuke + "{Enter}n{Enter}{Esc}{Enter}" + yes + "45{Enter}50{Enter}");
        ASSERT_TRUE(finished());
        ASSERT_GE(screens.size(), atNuke + 7);
        const Screen asking = topRows("Select weapon", "Really Big Nuke", "Are You Sure?");
        const Screen line = topRows("Select weapon", "Really Big Nuke", " 10000 : 10000 ");
        EXPECT_EQ(topRowsDiffer(screens[atNuke], line), 0);
        EXPECT_EQ(topRowsDiffer(screens[atNuke + 1], asking), 0);  // waiting for the answer
        EXPECT_EQ(topRowsDiffer(screens[atNuke + 2], line), 0);    // n: back on the line, nuke still shown
        EXPECT_EQ(topRowsDiffer(screens[atNuke + 3], asking), 0);
        EXPECT_EQ(topRowsDiffer(screens[atNuke + 4], line), 0);  // Escape only declines
        EXPECT_EQ(topRowsDiffer(screens[atNuke + 5], asking), 0);
        EXPECT_EQ(state().selectedWeapon, kReallyBigNuke);
        EXPECT_EQ(state().tanks[1].cash, 0);
        EXPECT_EQ(state().aimAngle, 45);
        EXPECT_EQ(state().aimPower, 50);
        EXPECT_TRUE(keyIs(state(), kEnter));
    }
}

TEST_F(WeaponChoice, XMissileDrawsNewBlastValuesForEveryPurchase) {
    turns = 2;
    const std::string buy = upTo(kXMissile) + "{Enter}30{Enter}60{Enter}";
    // 0.5 gives 32.5, which rounds to the even 32; 0.999 gives 59.945.
    // The second purchase: 5 and 46.25.
    play(buy + buy, {0.5f, 0.999f, 0.0f, 0.75f});
    ASSERT_TRUE(finished());
    const WeaponSpec& w = state().weapons[kXMissile];
    EXPECT_EQ(state().selectedWeapon, kXMissile);
    EXPECT_EQ(w.radius, 5);
    EXPECT_EQ(w.amount, 46);
    EXPECT_EQ(run->game.random.draws(), 4u);
    EXPECT_EQ(state().tanks[1].cash, 2000 - 2 * 750);

    turns = 1;
    play(buy, {0.5f, 0.999f});
    EXPECT_EQ(state().weapons[kXMissile].radius, 32);
    EXPECT_EQ(state().weapons[kXMissile].amount, 60);
    // Buying another row draws nothing.
    play(upTo(kMissile) + "{Enter}30{Enter}60{Enter}");
    EXPECT_EQ(run->game.random.draws(), 0u);
}

TEST_F(WeaponChoice, ActionsAtTheTankAreBoughtWithoutAim) {
    struct Case {
        int row, price;
    };
    const Case cases[] = {
        {kWork, 0}, {kMedikit, 350}, {kMoveTank, 50}, {kVolcano, 300}, {kDirtRemover, 650},
    };
    for (const Case& c : cases) {
        const std::string keys = downTo(c.row) + "{Enter}";
        SCOPED_TRACE(keys);
        play(keys);
        EXPECT_TRUE(finished());  // no prompt waited for more keys
        EXPECT_EQ(state().selectedWeapon, c.row);
        EXPECT_EQ(state().tanks[1].cash, 2000 - c.price);
        EXPECT_TRUE(keyIs(state(), kEnter));
        EXPECT_EQ(topRowsDiffer(run->game.screen, screens.back()), 0);  // no prompt printed
    }
}

// Buys the Missile, then types the angle; a refused angle is followed by 7.
TEST_F(WeaponChoice, AngleAcceptanceAndRounding) {
    struct Case {
        const char* typed;
        std::optional<int> angle;  // nothing: refused
    };
    const Case cases[] = {
        {"", std::nullopt},        {"-360", -360},           {"360", 360},
        {"361", std::nullopt},     {"-361", std::nullopt},   {"360.5", 360},  // ties to even
        {"-360.5", -360},          {"360.51", std::nullopt}, {"abc", 0},
        {"45.5", 46},              {"44.5", 44},             {"45abc", 45},
        {"65536", std::nullopt},   {"65896", std::nullopt},  // 360 past the 16-bit range
        {"1e300", std::nullopt},   {"-1e999", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string keys = upTo(kMissile) + "{Enter}" + c.typed + "{Enter}";
        if (!c.angle) keys += "7{Enter}";
        play(keys + "50{Enter}");
        ASSERT_TRUE(finished());
        EXPECT_EQ(state().aimAngle, c.angle.value_or(7));
        EXPECT_EQ(state().aimPower, 50);
        EXPECT_EQ(state().tanks[1].cash, 1900);
    }
}

TEST_F(WeaponChoice, RefusedAngleIsAskedAgainOnABlankedRow) {
    play(upTo(kMissile) + "{Enter}12345678{Enter}");
    EXPECT_EQ(run->ended, RunEnd::WaitingForKey);
    // The prompt is back; the typed digits under the 14 blanks are gone and
    // the eighth one, in column 15, remains. Rows 2 and 3 still show the
    // purchase with the cash from before it.
    Screen e = topRows("Angle: ", "Missile", " 2000 : 100 ");
    setColour(e, 15);
    locate(e, 1, 15);
    printText(e, "8", false);
    EXPECT_EQ(topRowsDiffer(run->game.screen, e), 0);
    EXPECT_EQ(state().tanks[1].cash, 1900);
}

TEST_F(WeaponChoice, AngleIsMirroredRightOfTheMiddle) {
    struct Case {
        int x;
        const char* typed;
        int angle;
    };
    const Case cases[] = {
        {100, "45", 45}, {160, "30", 30}, {161, "30", 150}, {200, "45", 135},
        {161, "-360", 540}, {161, "360", -180}, {161, "abc", 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.typed);
        x = c.x;
        play(std::string("{Enter}") + c.typed + "{Enter}50{Enter}");
        ASSERT_TRUE(finished());
        EXPECT_EQ(state().aimAngle, c.angle);
    }
}

// A refused power is followed by 50.
TEST_F(WeaponChoice, PowerAcceptanceAndRounding) {
    struct Case {
        const char* typed;
        std::optional<int> power;
    };
    const Case cases[] = {
        {"0", std::nullopt},     {"", std::nullopt},       {"abc", std::nullopt},  {"101", std::nullopt},
        {"0.5", std::nullopt},   {"100.5", 100},           {"1", 1},               {"100", 100},
        {"1.5", 2},              {"2.5", 2},               {"-5", std::nullopt},   {"65537", std::nullopt},
        {"1e300", std::nullopt}, {"1e999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string keys = std::string("{Enter}45{Enter}") + c.typed + "{Enter}";
        if (!c.power) keys += "50{Enter}";
        play(keys);
        ASSERT_TRUE(finished());
        EXPECT_EQ(state().aimPower, c.power.value_or(50));
        EXPECT_EQ(state().aimAngle, 45);
    }
    play("{Enter}45{Enter}0{Enter}");
    EXPECT_EQ(run->ended, RunEnd::WaitingForKey);
    EXPECT_EQ(topRowsDiffer(run->game.screen, topRows("Power: ", "Baby Missile", " 2000 : 0 ")), 0);
}

TEST_F(WeaponChoice, SteppingEndsEvenWithNegativeCash) {
    // Cash never goes negative in play (every increase stops at 32767); if
    // it did, no row would be affordable and the stepping must still end.
    cash = -1;
    play("{Up}{Down}x{Enter}45{Enter}50{Enter}");
    ASSERT_TRUE(finished());
    EXPECT_EQ((std::vector<int>(shown.begin(), shown.begin() + 4)), (std::vector<int>{kBaby, kBaby, kBaby, kBaby}));
    EXPECT_EQ(state().selectedWeapon, kBaby);
    EXPECT_EQ(state().tanks[1].cash, -1);
    EXPECT_EQ(state().aimAngle, 45);
}

}  // namespace
}  // namespace vorx
