#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/draw.h"
#include "core/keys.h"
#include "core/tank_picture.h"
#include "host/common/key_notation.h"
#include "host/script/headless_host.h"
#include "host/script/script_runner.h"
#include "shell/shell.h"
#include "turn/turn.h"
#include "weapons/weapon_table.h"
#include "weapons/weapons.h"

namespace vorx {
namespace {

// The headless host, with a look at the screen at every delay: the flashes
// and the growth of a volcano are only ever visible between two delays.
struct WatchingHost : HeadlessHost {
    std::function<void(const Screen&)> onDelay;
    int delays = 0;
    void waitDelay(double units, const Screen& screen) override {
        ++delays;
        if (onDelay) onDelay(screen);
        HeadlessHost::waitDelay(units, screen);
    }
};

constexpr int kGround = 10;

void place(Game& g, int t, int x, int y) {
    Tank& tank = g.state.tanks[static_cast<std::size_t>(t)];
    tank.x = static_cast<std::int16_t>(x);
    tank.y = static_cast<std::int16_t>(y);
    tank.health = 100;
    tank.cash = 2000;
    drawTank(g, t, TankView::Drawn);
}

// Two tanks, tank 1 (colour 2) at x = 100 and tank 2 (colour 3) at x = 250,
// both on flat ground whose surface is row 150; tank 1 has the turn.
void setUpWorld(Game& g) {
    setStartValues(g.state);
    loadWeaponTable(g.state);
    openScreen(g.screen);
    g.state.settings.tankCount = 2;
    g.state.aliveCount = 2;
    g.state.currentTank = 1;
    fillBox(g.screen, 0, 150, 319, 199, kGround);
    place(g, 1, 100, 149);
    place(g, 2, 250, 149);
}

// The tank's body row is its colour across x - 3 .. x + 3, with the middle
// wheel below it.
bool drawnAt(const Game& g, int t, int x, int y) {
    for (int c = x - 3; c <= x + 3; ++c)
        if (readPixel(g.screen, c, y - 2) != g.state.tanks[static_cast<std::size_t>(t)].colour) return false;
    return readPixel(g.screen, x, y - 1) == 16;
}

// The same world in a scripted run: `act` prepares anything more and acts.
std::unique_ptr<ScriptRun> scripted(std::string_view keys, const std::function<void(Game&)>& act) {
    ScriptOptions o;
    o.keys = parseKeyNotation(keys);
    o.program = [&act](Game& g) {
        setUpWorld(g);
        act(g);
    };
    return runScript(o);
}

struct Utility : ::testing::Test {
    WatchingHost host;
    Game g{host};
    GameState& s = g.state;
    Screen& scr = g.screen;

    Utility() { setUpWorld(g); }
    void place(int t, int x, int y) { vorx::place(g, t, x, y); }
    void use(int row) {
        s.selectedWeapon = static_cast<std::int16_t>(row);
        useUtility(g);
    }
    int px(int x, int y) const { return readPixel(scr, x, y); }
    bool drawnAt(int t, int x, int y) const { return vorx::drawnAt(g, t, x, y); }
};

constexpr int kDirtRemover = weaponRow("Dirt Remover"), kVolcano = weaponRow("Volcano"), kMedikit = weaponRow("Medikit");

TEST_F(Utility, DirtRemoverFlashesAWideningWedgeRowByRow) {
    // A pillar right of tank 1 with tank 2 standing on it.
    fillBox(scr, 120, 100, 140, 149, kGround);
    drawTank(g, 2, TankView::Erased);
    place(2, 130, 99);

    std::vector<std::vector<int>> rows;  // rows 144 and 145 at the first two delays
    host.onDelay = [&](const Screen& sc) {
        if (rows.size() < 2) {
            std::vector<int> r;
            for (int y : {145, 144})
                for (int x = 94; x <= 106; ++x) r.push_back(readPixel(sc, x, y));
            rows.push_back(r);
        }
    };
    use(kDirtRemover);

    // First delay: row 145 (a = 4) white over x 96..104, nothing else yet.
    // Second: row 145 back to sky, row 144 white over x 95..105.
    ASSERT_EQ(rows.size(), 2u);
    for (int i = 0; i < 13; ++i) {
        int x = 94 + i;
        EXPECT_EQ(rows[0][i], (x >= 96 && x <= 104) ? 15 : 0) << x;
        EXPECT_EQ(rows[0][13 + i], 0) << x;
        EXPECT_EQ(rows[1][i], 0) << x;
        EXPECT_EQ(rows[1][13 + i], (x >= 95 && x <= 105) ? 15 : 0) << x;
    }

    // Row r is cleared over 100 +- (149 - r): the pillar's corner at x = 140
    // goes down to row 109, row 110 keeps it.
    EXPECT_EQ(px(140, 109), 0);
    EXPECT_EQ(px(140, 110), kGround);
    EXPECT_EQ(px(125, 123), 0);  // a = 26 reaches 74..126
    EXPECT_EQ(px(127, 123), kGround);
    // The column under tank 2 lost rows 100..119, so it fell 20 rows onto
    // row 120 and lost 10 health; tank 1 kept its ground.
    EXPECT_EQ(s.tanks[2].y, 119);
    EXPECT_EQ(s.tanks[2].health, 90);
    EXPECT_TRUE(drawnAt(2, 130, 119));
    EXPECT_EQ(s.tanks[1].y, 149);
    EXPECT_EQ(s.tanks[1].health, 100);
    EXPECT_TRUE(drawnAt(1, 100, 149));
    // One delay per wedge row (a = 4..149), then the falls: one for tank 1,
    // twenty for tank 2.
    EXPECT_EQ(host.delays, 146 + 1 + 20);
}

// The ground's surface just under the track, with a different colour in the
// bottom row so that the volcano's colour is seen to come from row 199.
struct Volcano : Utility {
    void groundUnder(int y) {
        fillBox(scr, 0, 0, 319, 199, 0);
        fillBox(scr, 0, y + 1, 319, 198, 12);
        fillBox(scr, 0, 199, 319, 199, 9);
        s.tanks[1].x = 160;
        s.tanks[1].y = static_cast<std::int16_t>(y);
        s.tanks[2].x = 300;
        s.tanks[2].y = static_cast<std::int16_t>(y);
        drawTank(g, 1, TankView::Drawn);
        drawTank(g, 2, TankView::Drawn);
    }
};

TEST_F(Volcano, FillsTheBlockAndRaisesTheCone) {
    struct Case {
        int y, newY, apex;  // apex: the highest row of the cone at x
    };
    const Case cases[] = {{100, 59, 60}, {80, 39, 40}, {79, 39, 39}, {60, 39, 39}, {40, 39, 39}, {39, 39, 39},
                          {30, 30, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y);
        groundUnder(c.y);
        host.delays = 0;
        raiseVolcano(g, 1);
        EXPECT_EQ(s.tanks[1].y, c.newY);
        EXPECT_EQ(s.tanks[1].x, 160);
        // The block x - 40 .. x + 40 below the track is all in the bottom colour.
        int wrong = 0;
        for (int y = c.y + 1; y <= 199; ++y)
            for (int x = 120; x <= 200; ++x) wrong += px(x, y) != 9;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(px(119, c.y + 1), 12);
        EXPECT_EQ(px(201, 198), 12);
        // The cone: its base spans x - 40 .. x + 40 on the track row, its apex
        // column is filled up to the apex row, and above that lies sky.
        for (int x = 120; x <= 200; ++x) EXPECT_EQ(px(x, c.y), 9) << x;
        EXPECT_EQ(px(119, c.y), 0);
        EXPECT_EQ(px(201, c.y), 0);
        for (int y = c.apex; y <= c.y; ++y) EXPECT_EQ(px(160, y), 9) << y;
        // The tank was not erased: where the cone stays low, the top of its
        // old picture still stands above the apex. Above both lies sky.
        EXPECT_EQ(px(160, std::min(c.apex, c.y - 3) - 1), 0);
        // One delay per block row, one per cone step.
        int steps = c.y - c.apex + 1;
        EXPECT_EQ(host.delays, (199 - c.y) + steps);
    }
}

TEST_F(Volcano, TankRidesTheConeAndBuriedNeighbourIsRedrawn) {
    groundUnder(100);
    drawTank(g, 2, TankView::Erased);
    s.tanks[2].x = 180;  // inside the block and under the cone's flank
    drawTank(g, 2, TankView::Drawn);
    use(kVolcano);
    // Tank 1 stands on the apex (row 60): no fall, no damage.
    EXPECT_EQ(s.tanks[1].y, 59);
    EXPECT_EQ(s.tanks[1].health, 100);
    EXPECT_TRUE(drawnAt(1, 160, 59));
    // Tank 2 was painted over and is drawn again where it stood, in the cone.
    EXPECT_EQ(s.tanks[2].y, 100);
    EXPECT_EQ(s.tanks[2].health, 100);
    EXPECT_TRUE(drawnAt(2, 180, 100));
    EXPECT_EQ(px(180, 95), 9);  // the cone above its turret
}

TEST_F(Volcano, SkyInTheBottomRowDigsInsteadOfFilling) {
    groundUnder(100);
    fillBox(scr, 150, 199, 170, 199, 0);  // a cave in the bottom row under the tank
    use(kVolcano);
    // Every line was drawn in sky: the block below the tank is empty.
    for (int y = 101; y <= 199; ++y) ASSERT_EQ(px(140, y), 0) << y;
    EXPECT_EQ(px(119, 150), 12);
    EXPECT_EQ(px(160, 60), 0);
    // Lifted to 59 on paper, the tank then fell through the emptied block to
    // the bottom row: 140 rows, 70 health.
    EXPECT_EQ(s.tanks[1].y, 199);
    EXPECT_EQ(s.tanks[1].health, 30);
    EXPECT_EQ(s.tanks[1].dead, 0);
}

TEST(MoveTank, SlidesOnlyAlongLevelGround) {
    struct Case {
        const char* what;
        int startX;
        std::vector<std::pair<int, int>> solid;  // extra ground pixels
        std::vector<std::pair<int, int>> holes;  // ground pixels made sky
        const char* keys;                        // before the closing Enter
        int endX;
    };
    const Case cases[] = {
        {"arrows and letters", 100, {}, {}, "{Right}{Right}M{Left}mkK", 101},
        {"other keys only redraw", 100, {}, {}, "{Right}{Esc}x{Up}{Right}", 102},
        {"wall three out", 100, {{97, 149}}, {}, "{Left}{Left}{Right}", 101},
        {"wall reached after a step", 100, {{96, 149}}, {}, "{Left}{Left}{Left}", 99},
        {"wall on the right", 100, {{104, 149}}, {}, "{Right}{Right}{Right}", 101},
        {"rise of one pixel", 100, {{103, 149}, {104, 149}, {105, 149}}, {}, "{Right}", 100},
        {"no ground under the new centre", 100, {}, {{101, 150}}, "{Right}{Right}", 100},
        {"left edge", 5, {}, {}, "{Left}{Left}{Left}{Left}", 3},
        {"right edge", 314, {}, {}, "{Right}{Right}{Right}{Right}", 316},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The x after Enter is left over: Enter has ended the move.
        auto run = scripted(std::string(c.keys) + "{Enter}x", [&](Game& g) {
            drawTank(g, 1, TankView::Erased);
            for (auto [x, y] : c.solid) setPixel(g.screen, x, y, kGround);
            for (auto [x, y] : c.holes) setPixel(g.screen, x, y, 0);
            place(g, 1, c.startX, 149);
            moveTank(g, 1);
        });
        const Game& g = run->game;
        EXPECT_EQ(run->ended, RunEnd::ProgramEnd);
        EXPECT_EQ(run->host.keysLeft(), 1u);
        EXPECT_EQ(g.state.tanks[1].x, c.endX);
        EXPECT_EQ(g.state.tanks[1].y, 149);
        EXPECT_TRUE(drawnAt(g, 1, c.endX, 149));
        // Nothing of the picture is left at the start column.
        if (c.endX != c.startX) {
            EXPECT_EQ(readPixel(g.screen, c.startX + (c.endX < c.startX ? 3 : -3), 147), 0);
        }
    }
}

TEST(MoveTank, ThroughUseUtilityOnlyEnterEnds) {
    auto run = scripted("{Right}{Right}{Esc}{Right}{Right}{Right}", [](Game& g) {
        g.state.selectedWeapon = weaponRow("Move Tank");
        useUtility(g);
    });
    // Still waiting: Escape did not end the move.
    EXPECT_EQ(run->ended, RunEnd::WaitingForKey);
    EXPECT_EQ(run->game.state.tanks[1].x, 105);

    run = scripted("{Right}{Right}{Right}{Right}{Right}{Enter}", [](Game& g) {
        g.state.selectedWeapon = weaponRow("Move Tank");
        useUtility(g);
    });
    EXPECT_EQ(run->ended, RunEnd::ProgramEnd);
    EXPECT_EQ(run->game.state.tanks[1].x, 105);
    EXPECT_EQ(run->game.state.tanks[1].y, 149);
    EXPECT_EQ(run->game.state.tanks[1].cash, 2000);  // the price was taken by the weapon choice
    EXPECT_TRUE(keyIs(run->game.state, kEnter));
}

TEST_F(Utility, MedikitAddsTenAndStopsAtTheFieldLimit) {
    use(kMedikit);
    EXPECT_EQ(s.tanks[1].health, 110);  // past startHealth: no limit there
    use(kMedikit);
    EXPECT_EQ(s.tanks[1].health, 120);
    s.tanks[1].health = 32760;
    use(kMedikit);
    EXPECT_EQ(s.tanks[1].health, 32767);
    EXPECT_EQ(s.tanks[2].health, 100);
}

TEST(Work, ShowsTheMessageWaitsAndPays) {
    bool shownWhileWaiting = false;
    // No key in the script: Escape is handed over only when the game asks.
    auto run = scripted("", [&](Game& g) {
        // What row 2 should hold: 24 characters centred start in column 9.
        Screen expected = g.screen;
        setColour(expected, 10);
        locate(expected, 2, 9);
        printText(expected, "Working in a coalmine...", false);
        // Look at the screen while the game waits for the key.
        auto& host = static_cast<HeadlessHost&>(g.host);
        host.onKeyWait = [&] {
            shownWhileWaiting = true;
            for (int y = 8; y <= 15; ++y)
                for (int x = 0; x < kScreenWidth; ++x)
                    if (g.screen.at(x, y) != expected.at(x, y)) shownWhileWaiting = false;
            host.onKeyWait = nullptr;
        };
        host.keySource = [sent = false]() mutable -> std::optional<std::string> {
            if (sent) return std::nullopt;
            sent = true;
            return charKey(kEscape);
        };
        g.state.selectedWeapon = weaponRow("Work");
        useUtility(g);
    });
    const GameState& s = run->game.state;
    EXPECT_EQ(run->ended, RunEnd::ProgramEnd);
    EXPECT_TRUE(shownWhileWaiting);
    EXPECT_EQ(s.tanks[1].cash, 2050);
    EXPECT_TRUE(keyIs(s, kEscape));  // the key stays for the match loop to see
    for (int y = 8; y <= 15; ++y)
        for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(run->game.screen.at(x, y), 0);

    run = scripted("w", [](Game& g) {
        g.state.tanks[1].cash = 32740;
        g.state.selectedWeapon = weaponRow("Work");
        useUtility(g);
    });
    EXPECT_EQ(run->game.state.tanks[1].cash, 32767);
}

TEST_F(Utility, AnActionEndsWithFallsAndDeaths) {
    // Tank 2 hangs over a hole below its centre and has 2 health left; the
    // Medikit at tank 1 still lets it fall 10 rows, which costs 5 and kills it.
    fillBox(scr, 250, 150, 250, 159, 0);
    s.tanks[2].health = 2;
    use(kMedikit);
    EXPECT_EQ(s.tanks[2].y, 159);
    EXPECT_EQ(s.tanks[2].health, 0);
    EXPECT_EQ(s.tanks[2].dead, 1);
    EXPECT_EQ(s.aliveCount, 1);
    EXPECT_EQ(s.tanks[1].kills, 1);
}

}  // namespace
}  // namespace vorx
