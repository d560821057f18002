#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "core/keys.h"
#include "match/match.h"
#include "support/screen_text.h"
#include "support/test_game.h"

namespace vorx {
namespace {

// Draws for a flat landscape (hillsPercent 0) with its line on row 140:
// the start height, then seven vertices 50 columns apart.
std::deque<float> flatLandscapeAt140() {
    std::deque<float> v{0.5f};
    for (int i = 0; i < 7; ++i) {
        v.push_back(0.8f);
        v.push_back(0.3f);
    }
    return v;
}
constexpr std::uint64_t kFlatLandscapeDraws = 15;

// The draw that puts tank 3 or 4 at column x: round(u * 280 + 20).
float placementDraw(int x) { return static_cast<float>((x - 20) / 280.0); }

void expectTankDrawn(const Screen& s, const Tank& t) {
    EXPECT_EQ(readPixel(s, t.x, t.y), t.colour);      // track
    EXPECT_EQ(readPixel(s, t.x, t.y - 2), t.colour);  // sensing pixel
    EXPECT_EQ(readPixel(s, t.x, t.y - 1), 16);        // middle wheel
    EXPECT_EQ(readPixel(s, t.x, t.y - 3), t.colour);  // turret
}

TEST(RoundSetup, DrawsInOrderAndTanksThreeAndFourShareMinDistance) {
    test::TestGame tg;
    GameState& st = tg.state();
    st.settings.tankCount = 4;
    st.settings.windOn = 1;
    st.settings.hillsPercent = 0;
    st.settings.borderSetting = 4;
    st.startHealth = 100;
    tg.game.random.queueValues({
        0.5f,                // ground floor(0.5 * 7 + 9) = 12, its line 4
        0.75f,               // wind round(0.75 * 16 - 8) = 4
        0.5f,                // tank 1 round(0.5 * 60 + 10) = 40
        0.25f,               // tank 2 round(310 - 0.25 * 60) = 295
        placementDraw(20),   // tank 3 at 20: 20 from tank 1 is under 80, refused
        placementDraw(120),  // tank 3 at 120: 80 from tank 1, enough for 79
        placementDraw(198),  // tank 4 at 198: 78 from tank 3, enough only for the shared 78
        0.7f,                // border floor(0.7 * 3 + 1) = 3
    });
    tg.game.random.queueValues(flatLandscapeAt140());
    tg.host.pushKey(charKey(' '));
    setupRound(tg.game);

    EXPECT_EQ(tg.game.random.draws(), 8 + kFlatLandscapeDraws);
    EXPECT_EQ(st.wind, 4);
    EXPECT_EQ(st.tanks[1].x, 40);
    EXPECT_EQ(st.tanks[2].x, 295);
    EXPECT_EQ(st.tanks[3].x, 120);
    EXPECT_EQ(st.tanks[4].x, 198);
    EXPECT_EQ(st.roundBorder, 3);
    EXPECT_EQ(st.settings.borderSetting, 4);
    EXPECT_EQ(st.aliveCount, 4);
    EXPECT_EQ(readPixel(tg.screen(), 0, 199), 12);
    EXPECT_EQ(readPixel(tg.screen(), 0, 140), 4);
    for (int t = 1; t <= 4; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(st.tanks[static_cast<std::size_t>(t)].y, 139);
        expectTankDrawn(tg.screen(), st.tanks[static_cast<std::size_t>(t)]);
    }
    EXPECT_EQ(st.lastKey, " ");
}

struct RangeCase {
    float ground, wind, tank1, tank2, border;
    int groundColour, windValue, x1, x2, roundBorder;
};

TEST(RoundSetup, RangesAndRoundingOfTheDraws) {
    constexpr float kTop = 0.99999994f;  // the largest value below 1
    const RangeCase cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 9, -8, 10, 310, 1},
        {kTop, kTop, kTop, kTop, kTop, 15, 8, 70, 250, 3},
        // Ties go to the even neighbour: -7.5 to -8, 17.5 to 18, 302.5 to 302.
        {0.5f, 0.03125f, 0.125f, 0.125f, 0.5f, 12, -8, 18, 302, 2},
        {0.15f, 0.09375f, 0.375f, 0.875f, 0.34f, 10, -6, 32, 258, 2},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "ground colour " << c.groundColour << " wind " << c.windValue);
        test::TestGame tg;
        GameState& st = tg.state();
        st.settings.hillsPercent = 0;
        st.settings.borderSetting = 4;
        tg.game.random.queueValues({c.ground, c.wind, c.tank1, c.tank2, c.border});
        tg.game.random.queueValues(flatLandscapeAt140());
        tg.host.pushKey(charKey('x'));
        setupRound(tg.game);
        EXPECT_EQ(tg.game.random.draws(), 5 + kFlatLandscapeDraws);
        EXPECT_EQ(readPixel(tg.screen(), 5, 199), c.groundColour);
        EXPECT_EQ(readPixel(tg.screen(), 5, 140), c.groundColour - 8);
        EXPECT_EQ(st.wind, c.windValue);
        EXPECT_EQ(st.tanks[1].x, c.x1);
        EXPECT_EQ(st.tanks[2].x, c.x2);
        EXPECT_EQ(st.roundBorder, c.roundBorder);
    }
}

TEST(RoundSetup, WindOffAndAFixedBorderDrawNothing) {
    test::TestGame tg;
    GameState& st = tg.state();
    st.settings.windOn = 0;
    st.settings.hillsPercent = 0;
    st.settings.borderSetting = 2;
    st.wind = 5;
    tg.game.random.queueValues({0.0f, 0.5f, 0.5f});  // ground, tank 1 at 40, tank 2 at 280
    tg.game.random.queueValues(flatLandscapeAt140());
    tg.host.pushKey(charKey('x'));
    setupRound(tg.game);
    EXPECT_EQ(tg.game.random.draws(), 3 + kFlatLandscapeDraws);
    EXPECT_EQ(st.wind, 0);
    EXPECT_EQ(st.tanks[1].x, 40);
    EXPECT_EQ(st.tanks[2].x, 280);
    EXPECT_EQ(st.roundBorder, 2);
    EXPECT_EQ(st.tanks[1].y, 139);
}

// Tank 3 keeps landing on tank 1's column: attempts 1..80 fail while
// minDistance counts down from 80 to 1; the 81st, at 0, is taken. Tank 4
// then gets the first spot drawn, the same column again.
TEST(RoundSetup, EightyFirstAttemptTakesAnySpot) {
    test::TestGame tg;
    GameState& st = tg.state();
    st.settings.tankCount = 4;
    st.settings.windOn = 0;
    st.settings.hillsPercent = 0;
    tg.game.random.queueValues({0.0f, 0.5f, 0.5f});  // tanks 1 and 2 at 40 and 280
    for (int i = 0; i < 81; ++i) tg.game.random.queueValues({placementDraw(40)});
    tg.game.random.queueValues({placementDraw(40)});
    tg.game.random.queueValues(flatLandscapeAt140());
    tg.host.pushKey(charKey('x'));
    setupRound(tg.game);
    EXPECT_EQ(tg.game.random.draws(), 3 + 81 + 1 + kFlatLandscapeDraws);
    EXPECT_EQ(st.tanks[3].x, 40);
    EXPECT_EQ(st.tanks[4].x, 40);
    EXPECT_EQ(st.tanks[3].y, 139);
    EXPECT_EQ(st.tanks[4].y, 139);
}

TEST(RoundSetup, ResetsTheRoundFieldsAndKeepsTheRest) {
    test::TestGame tg;
    GameState& st = tg.state();
    st.settings.tankCount = 3;
    st.settings.humanCount = 1;
    st.startHealth = 250;
    st.currentTank = 2;
    for (int i = 1; i <= 4; ++i) {
        Tank& t = st.tanks[static_cast<std::size_t>(i)];
        t.name = "N" + std::to_string(i);
        t.dead = 1;
        t.buriedTurns = 3;
        t.health = -4;
        t.kills = 2;
        t.aiTarget = 1;
        t.aiLastResult = 3;
        t.cash = 1234;
        t.wins = 1;
        t.hitStep = 7;
        t.aiLastMiss = 33;
        t.aiLastAngle = 60;
        t.aiLastPower = 70;
        t.x = 5;
        t.y = 5;
    }
    const Settings before = st.settings;
    tg.host.pushKey(charKey('x'));
    setupRound(tg.game);
    EXPECT_EQ(st.aliveCount, 3);
    EXPECT_EQ(st.currentTank, 2);
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const Tank& t = st.tanks[static_cast<std::size_t>(i)];
        bool inRound = i <= 3;
        EXPECT_EQ(t.dead, inRound ? 0 : 1);
        EXPECT_EQ(t.buriedTurns, inRound ? 0 : 3);
        EXPECT_EQ(t.health, inRound ? 250 : -4);
        EXPECT_EQ(t.kills, inRound ? 0 : 2);
        EXPECT_EQ(t.aiTarget, inRound ? 0 : 1);
        EXPECT_EQ(t.aiLastResult, inRound ? 0 : 3);
        EXPECT_EQ(t.name, "N" + std::to_string(i));
        EXPECT_EQ(t.cash, 1234);
        EXPECT_EQ(t.wins, 1);
        EXPECT_EQ(t.hitStep, 7);
        EXPECT_EQ(t.aiLastMiss, 33);
        EXPECT_EQ(t.aiLastAngle, 60);
        EXPECT_EQ(t.aiLastPower, 70);
        if (!inRound) {
            EXPECT_EQ(t.x, 5);
            EXPECT_EQ(t.y, 5);
        }
    }
    EXPECT_EQ(st.settings.tankCount, before.tankCount);
    EXPECT_EQ(st.settings.windOn, before.windOn);
    EXPECT_EQ(st.settings.borderSetting, before.borderSetting);
}

// On any landscape every tank stands on the lowest sky pixel of its column:
// directly on the surface line, with sky all the way above its picture.
TEST(RoundSetup, TanksStandOnTheGround) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        test::TestGame tg;
        tg.game.random.lockSeed(seed);
        GameState& st = tg.state();
        st.settings.tankCount = 4;
        st.settings.hillsPercent = 100;
        st.startHealth = 100;
        tg.host.keySource = [] { return std::optional<std::string>(charKey(kEnter)); };
        setupRound(tg.game);
        const int lineColour = readPixel(tg.screen(), 0, 199) - 8;
        for (int i = 1; i <= 4; ++i) {
            const Tank& t = st.tanks[static_cast<std::size_t>(i)];
            SCOPED_TRACE(i);
            EXPECT_GE(t.x, i == 1 ? 10 : i == 2 ? 250 : 20);
            EXPECT_LE(t.x, i == 1 ? 70 : i == 2 ? 310 : 300);
            EXPECT_GE(t.y, 40);
            EXPECT_LE(t.y, 188);
            EXPECT_EQ(readPixel(tg.screen(), t.x, t.y + 1), lineColour);
            for (int y = 0; y < t.y - 3; ++y) ASSERT_EQ(readPixel(tg.screen(), t.x, y), 0) << "row " << y;
            expectTankDrawn(tg.screen(), t);
        }
    }
}

// "Press any key to start..." in yellow, centred on row 2 (columns 8..32),
// shown while the round waits; any key starts it, Escape too, and stays in
// lastKey; the row is wiped afterwards.
TEST(RoundSetup, WaitsForAnyKeyUnderTheYellowPrompt) {
    for (const std::string& key : {charKey(kEscape), extendedKey(scan::Up), charKey('Q')}) {
        test::TestGame tg;
        Screen atPrompt;
        int waits = 0;
        tg.host.onKeyWait = [&] {
            atPrompt = tg.screen();
            ++waits;
        };
        std::optional<std::string> pending = key;
        tg.host.keySource = [&] { return std::exchange(pending, std::nullopt); };
        setupRound(tg.game);
        ASSERT_EQ(waits, 1);
        EXPECT_EQ(atPrompt.colour, 14);
        const std::string prompt = "Press any key to start...";
        EXPECT_TRUE(test::showsText(atPrompt, 2, 1, test::fullRow(test::atColumn(8, prompt)), 14));
        std::string expectedKey(1, key.back());
        if (expectedKey[0] >= 'A' && expectedKey[0] <= 'Z') expectedKey[0] = static_cast<char>(expectedKey[0] + 32);
        EXPECT_EQ(tg.state().lastKey, expectedKey);
        for (int y = 8; y < 16; ++y)
            for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(readPixel(tg.screen(), x, y), 0);
    }
}

}  // namespace
}  // namespace vorx
