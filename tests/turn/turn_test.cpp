#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/draw.h"
#include "core/keys.h"
#include "core/tank_picture.h"
#include "support/screen_text.h"
#include "support/test_game.h"
#include "turn/turn.h"
#include "weapons/weapon_table.h"

namespace vorx {
namespace {

using test::Cell;
using test::fullRow;
using test::readCell;
using test::rowText;


// Colours of the non-blank cells of a row, in order.
std::vector<int> inkColours(const Screen& s, int row) {
    std::vector<int> colours;
    for (int c = 1; c <= kTextColumns; ++c)
        if (Cell cell = readCell(s, row, c); cell.ch != ' ') colours.push_back(cell.colour);
    return colours;
}

std::vector<int> repeat(int colour, std::size_t n) { return std::vector<int>(n, colour); }
std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct PanelGame : test::TestGame {
    void tank(int t, const std::string& name, int health, int dead = 0) {
        Tank& k = state().tanks[static_cast<std::size_t>(t)];
        k.name = name;
        k.health = static_cast<std::int16_t>(health);
        k.dead = static_cast<std::int16_t>(dead);
    }
};

TEST(StatusPanel, TwoTanksNameRightAlignedHealthWhiteMarkerBright) {
    PanelGame pg;
    pg.state().settings.tankCount = 2;
    pg.tank(1, "Zubel", 100);
    pg.tank(2, "Quon", 57);
    pg.state().currentTank = 2;
    drawStatusPanel(pg.game);

    // Names end in column 36, the health starts in column 37 with its sign
    // blank, the marker stands two columns before the name.
    EXPECT_EQ(rowText(pg.screen(), 1), fullRow(test::atColumn(32, "Zubel 100")));
    EXPECT_EQ(rowText(pg.screen(), 2), fullRow(test::atColumn(31, "* Quon 57")));
    EXPECT_EQ(inkColours(pg.screen(), 1), join(repeat(2, 5), repeat(15, 3)));
    EXPECT_EQ(inkColours(pg.screen(), 2), join(join({11}, repeat(3, 4)), repeat(15, 2)));
    for (int r = 3; r <= 4; ++r) EXPECT_EQ(rowText(pg.screen(), r), fullRow("")) << "row " << r;
}

TEST(StatusPanel, FourTanksWithADestroyedOneShowsRipInItsColour) {
    PanelGame pg;
    pg.state().settings.tankCount = 4;
    pg.tank(1, "Maximilian", 5);  // ten characters, the longest a name can be
    pg.tank(2, "Q", 100);
    pg.tank(3, "Ferrik", 0, 1);
    pg.tank(4, "Tolva", 250);
    pg.state().currentTank = 1;
    drawStatusPanel(pg.game);

    EXPECT_EQ(rowText(pg.screen(), 1), fullRow(test::atColumn(25, "* Maximilian 5")));
    EXPECT_EQ(rowText(pg.screen(), 2), fullRow(test::atColumn(36, "Q 100")));
    EXPECT_EQ(rowText(pg.screen(), 3), fullRow(test::atColumn(31, "Ferrik RIP")));
    EXPECT_EQ(rowText(pg.screen(), 4), fullRow(test::atColumn(32, "Tolva 250")));
    EXPECT_EQ(inkColours(pg.screen(), 1), join(join({10}, repeat(2, 10)), {15}));
    EXPECT_EQ(inkColours(pg.screen(), 2), join({3}, repeat(15, 3)));
    EXPECT_EQ(inkColours(pg.screen(), 3), repeat(4, 9));
    EXPECT_EQ(inkColours(pg.screen(), 4), join(repeat(5, 5), repeat(15, 3)));
}

TEST(StatusPanel, HealthOfFiveCharactersWrapsToTheStartOfTheNextRow) {
    PanelGame pg;
    pg.state().settings.tankCount = 2;
    pg.tank(1, "Zubel", 1000);
    pg.tank(2, "Quon", 90);
    pg.state().currentTank = 2;
    drawStatusPanel(pg.game);
    // " 1000" does not fit in columns 37..40, so it goes to row 2, column 1;
    // tank 2's line is printed over the rest of that row afterwards.
    EXPECT_EQ(rowText(pg.screen(), 1), fullRow(test::atColumn(32, "Zubel")));
    EXPECT_EQ(rowText(pg.screen(), 2), fullRow(" 1000" + test::atColumn(31 - 5, "* Quon 90")));
}

// Every pixel of the gauge's area as the rules draw it: the frame in 20, the
// needle on row 2 from the centre to 160 + 3 * wind in 26, sky elsewhere.
TEST(WindGauge, FrameAndNeedleForWindAtTheLimitsAndBetween) {
    for (int wind : {-10, -3, 0, 1, 10}) {
        test::TestGame tg;
        tg.state().wind = static_cast<std::int16_t>(wind);
        drawWindGauge(tg.game);
        const int lo = std::min(160, 160 + 3 * wind), hi = std::max(160, 160 + 3 * wind);
        for (int y = 0; y <= 6; ++y)
            for (int x = 120; x <= 200; ++x) {
                int expected = 0;
                if (x >= 128 && x <= 192 && y <= 4 && (x == 128 || x == 192 || y == 0 || y == 4)) expected = 20;
                else if (y == 2 && x >= lo && x <= hi) expected = 26;
                ASSERT_EQ(readPixel(tg.screen(), x, y), expected) << "wind " << wind << " at " << x << "," << y;
            }
    }
}

struct TurnGame : test::TestGame {
    TurnGame() {
        GameState& s = state();
        s.settings.tankCount = 2;
        s.settings.humanCount = 2;
        s.settings.windOn = 1;
        s.wind = 4;
        s.aliveCount = 2;
        const int xs[3] = {0, 60, 260};
        for (int t = 1; t <= 2; ++t) {
            Tank& k = s.tanks[static_cast<std::size_t>(t)];
            k.name = k.defaultName;
            k.health = 100;
            k.cash = 2000;
            k.x = static_cast<std::int16_t>(xs[t]);
            k.y = 149;
        }
        s.currentTank = 1;
        fillBox(screen(), 0, 150, 319, 199, 10);  // flat ground under both tanks
        for (int t = 1; t <= 2; ++t) drawTank(game, t, TankView::Drawn);
    }
    bool bandIsSky() const {
        for (int y = 0; y <= 31; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                if (game.screen.at(x, y) != 0) return false;
        return true;
    }
};

TEST(PlayTurn, EscapeOnTheWeaponLineLeavesPanelAndGaugeAndPaysNothing) {
    for (int windOn : {1, 0}) {
        TurnGame tg;
        tg.state().settings.windOn = static_cast<std::int16_t>(windOn);
        tg.host.pushKey(charKey(kEscape));
        playTurn(tg.game);
        EXPECT_TRUE(keyIs(tg.state(), kEscape));
        EXPECT_EQ(tg.state().tanks[1].cash, 2000);
        EXPECT_EQ(rowText(tg.screen(), 1).substr(29), "* Zubel 100");
        EXPECT_EQ(readPixel(tg.screen(), 128, 0), windOn == 1 ? 20 : 0) << "windOn " << windOn;
        EXPECT_EQ(readPixel(tg.screen(), 172, 2), windOn == 1 ? 26 : 0) << "windOn " << windOn;
    }
}

TEST(PlayTurn, ActionAtTheTankRunsWithoutAimingOnAWipedBand) {
    TurnGame tg;
    // Down from the Baby Missile wraps to "Work" (price 0); its message waits
    // for one key and pays 50.
    std::deque<std::string> keys = {extendedKey(scan::Down), charKey(kEnter), "x"};
    std::vector<std::string> messageRows;
    tg.host.keySource = [&]() -> std::optional<std::string> {
        if (keys.size() == 1)  // the wait at the message: what is in the band
            for (int r = 1; r <= 4; ++r) messageRows.push_back(rowText(tg.screen(), r));
        if (keys.empty()) return std::nullopt;
        std::string k = keys.front();
        keys.pop_front();
        return k;
    };
    playTurn(tg.game);
    EXPECT_EQ(tg.state().selectedWeapon, weaponRow("Work"));
    EXPECT_EQ(tg.state().tanks[1].cash, 2050);
    EXPECT_TRUE(keyIs(tg.state(), 'x'));
    // Panel, gauge and weapon line were gone before the action began.
    const std::vector<std::string> band = {fullRow(""), fullRow(test::atColumn(9, "Working in a coalmine...")), fullRow(""),
                                           fullRow("")};
    EXPECT_EQ(messageRows, band);
    EXPECT_TRUE(tg.bandIsSky());
}

TEST(PlayTurn, WhateverTheShotLeftInTheTopBandIsWipedAfterIt) {
    TurnGame tg;
    GameState& s = tg.state();
    s.wind = 0;
    // Tanks high up, on ground from row 46: a Dirt Bomb L (down from the
    // Baby Missile, past the actions at the end of the table) fired straight
    // up at power 1 lands on the shooter and piles dirt up to the top of the
    // screen.
    fillBox(tg.screen(), 0, 46, 319, 199, 10);
    for (int t = 1; t <= 2; ++t) {
        s.tanks[static_cast<std::size_t>(t)].y = 45;
        drawTank(tg.game, t, TankView::Drawn);
    }
    for (int i = weaponRow("Dirt Bomb L"); i <= kWeaponCount; ++i) tg.host.pushKey(extendedKey(scan::Down));
    tg.host.pushKey(charKey(kEnter));
    for (const char* k : {"9", "0", "\r", "1", "\r"}) tg.host.pushKey(k);
    playTurn(tg.game);
    EXPECT_EQ(s.selectedWeapon, weaponRow("Dirt Bomb L"));
    EXPECT_EQ(readPixel(tg.screen(), 60, 32), 6);  // the dirt reaches the band...
    EXPECT_TRUE(tg.bandIsSky());                   // ...and stops at it
}

TEST(PlayTurn, ComputerTurnReadsNoKeyFiresAndWipesTheBand) {
    TurnGame tg;
    tg.state().settings.humanCount = 0;
    tg.state().lastKey = "z";
    tg.host.pushKey("a");
    playTurn(tg.game);
    EXPECT_EQ(tg.host.keysLeft(), 1u);
    EXPECT_TRUE(keyIs(tg.state(), 'z'));
    EXPECT_EQ(tg.state().selectedWeapon, weaponRow("Baby Missile"));  // a first computer shot
    EXPECT_EQ(tg.state().tanks[1].aiTarget, 2);
    EXPECT_GT(tg.host.unitsWaited(), 0.0);  // the shot flew
    EXPECT_TRUE(tg.bandIsSky());
}

}  // namespace
}  // namespace vorx

namespace vorx {
namespace {

// A computer on target that buys the X-Missile fires it with whatever the
// table holds: before any person has bought one that is radius 0 and
// damage 0, and it stays so.
TEST(PlayTurn, ComputersXMissileKeepsTheTableValues) {
    test::TestGame tg;
    GameState& s = tg.state();
    s.settings.tankCount = 2;
    s.settings.humanCount = 0;
    s.settings.windOn = 0;
    s.aliveCount = 2;
    for (int t = 1; t <= 2; ++t) {
        Tank& k = s.tanks[static_cast<std::size_t>(t)];
        k.name = k.defaultName;
        k.health = 100;
        k.cash = 2000;
        k.x = static_cast<std::int16_t>(t == 1 ? 60 : 260);
        k.y = 149;
    }
    fillBox(tg.screen(), 0, 150, 319, 199, 10);
    for (int t = 1; t <= 2; ++t) drawTank(tg.game, t, TankView::Drawn);
    Tank& me = s.tanks[1];
    me.aiTarget = 2;
    me.aiLastResult = 3;
    me.aiLastAngle = 60;
    me.aiLastPower = 50;
    s.currentTank = 1;
    constexpr int kXMissile = weaponRow("X-Missile");
    // The weapon draw lands in the middle of the X-Missile's row.
    tg.game.random.queueValues({(kXMissile - 0.5f) / static_cast<float>(kWeaponCount)});
    playTurn(tg.game);
    EXPECT_EQ(s.selectedWeapon, kXMissile);
    EXPECT_EQ(me.cash, 2000 - 750);
    EXPECT_EQ(s.weapons[kXMissile].radius, 0);
    EXPECT_EQ(s.weapons[kXMissile].amount, 0);
    EXPECT_EQ(s.tanks[2].health, 100);
}

}  // namespace
}  // namespace vorx
