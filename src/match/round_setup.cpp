#include <cstdlib>

#include "core/colours.h"
#include "core/services.h"
#include "core/tank_picture.h"
#include "match/match.h"

namespace vorx {

namespace {

constexpr std::int16_t kUnplaced = -100;

// Tanks 3 and 4 are dropped at random along the field until they keep
// minDistance from every other tank. The distance shrinks by one with every
// attempt of the round and is shared by both tanks, so a crowded field
// always fills: from the 81st attempt on any spot is taken.
void placeTank(Game& g, int tank, int& minDistance) {
    GameState& st = g.state;
    Tank& t = st.tanks[static_cast<std::size_t>(tank)];
    bool placed = false;
    while (!placed) {
        t.x = round16(static_cast<double>(randomUnit(g)) * 280.0 + 20.0);
        placed = true;
        for (int j = 1; j <= st.settings.tankCount; ++j) {
            if (j == tank) continue;
            // Unplaced tanks still stand at -100, far from every candidate.
            if (std::abs(t.x - st.tanks[static_cast<std::size_t>(j)].x) < minDistance) placed = false;
        }
        --minDistance;
    }
}

}  // namespace

// The random numbers are drawn in exactly this order: ground colour, wind,
// tank 1, tank 2, tanks 3 and 4, border mode, then the landscape.
void setupRound(Game& g) {
    GameState& st = g.state;
    Screen& s = g.screen;
    const int tankCount = st.settings.tankCount;
    ++g.tally.rounds;
    clearScreen(s);
    int groundColour = floorToInt(static_cast<double>(randomUnit(g)) * 7.0 + 9.0);

    for (int i = 1; i <= tankCount; ++i) {
        Tank& t = st.tanks[static_cast<std::size_t>(i)];
        t.dead = kAlive;
        t.buriedTurns = 0;
        t.health = st.startHealth;
        t.kills = 0;
        t.x = kUnplaced;
        t.y = kUnplaced;
        t.aiTarget = 0;
        t.aiLastResult = shot_result::None;
    }

    st.aliveCount = clamp16(tankCount);
    st.wind = 0;
    if (st.settings.windOn != kOff) st.wind = round16(static_cast<double>(randomUnit(g)) * 16.0 - 8.0);

    st.tanks[1].x = round16(static_cast<double>(randomUnit(g)) * 60.0 + 10.0);
    st.tanks[2].x = round16(310.0 - static_cast<double>(randomUnit(g)) * 60.0);

    int minDistance = 80;
    for (int i = 3; i <= tankCount; ++i) placeTank(g, i, minDistance);

    st.roundBorder = st.settings.borderSetting;
    if (st.roundBorder == static_cast<std::int16_t>(BorderMode::Random))
        st.roundBorder = clamp16(floorToInt(static_cast<double>(randomUnit(g)) * 3.0 + 1.0));

    int lineColour = darkShade(groundColour);
    generateLandscape(g, groundColour, lineColour);

    // Row by row from the bottom up: each tank ends on the lowest sky pixel
    // of its column, directly above the surface line.
    for (int r = kScreenBottom; r >= 0; --r) {
        for (int i = 1; i <= tankCount; ++i) {
            Tank& t = st.tanks[static_cast<std::size_t>(i)];
            if (readPixel(s, t.x, r) == kSky && t.y < r) t.y = clamp16(r);
        }
    }

    for (int i = 1; i <= tankCount; ++i) drawTank(g, i, TankView::Drawn);

    setColour(s, kYellow);
    printCentred(s, "Press any key to start...", 2);
    waitKey(g, kFirstPlayer);  // any key starts the round, Escape too; it stays in lastKey
    clearTextRow(s, 2);
}

}  // namespace vorx
