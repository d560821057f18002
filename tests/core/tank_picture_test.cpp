#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/tank_picture.h"
#include "support/test_game.h"

namespace vorx {
namespace {

// The tank picture, rows y-3..y and columns x-3..x+3. 'C' is the tank's
// colour, '.' a pixel the picture leaves alone, digits the wheel colours.
const char* const kPicture[4][7] = {
    {".", ".", "C", "C", "C", ".", "."},
    {"C", "C", "C", "C", "C", "C", "C"},
    {"C", "17", "C", "16", "C", "18", "C"},
    {".", "C", "C", "C", "C", "C", "."},
};

// What the pixel at column offset dx, row offset dy (from the top row) should
// hold after drawing (or erasing, with erase true) over a background colour.
int expectedPixel(int dx, int dy, int tankColour, int background, bool erase) {
    std::string cell = kPicture[dy][dx];
    if (cell == ".") return background;
    if (erase) return 0;
    if (cell == "C") return tankColour;
    return std::stoi(cell);
}

struct TankCase {
    int tank;
    TankView view;
    int background;
};

void PrintTo(const TankCase& c, std::ostream* os) {
    *os << "tank " << c.tank << (c.view == TankView::Drawn ? " drawn" : " erased") << " over colour " << c.background;
}

class TankPictureCases : public ::testing::TestWithParam<TankCase> {};

TEST_P(TankPictureCases, SetsExactlyThePicturePixels) {
    const TankCase c = GetParam();
    test::TestGame tg;
    Game& g = tg.game;
    Tank& t = tg.state().tanks[static_cast<std::size_t>(c.tank)];
    t.health = 100;
    t.x = 150;
    t.y = 120;
    // A background under and around the picture shows what is left alone.
    fillBox(tg.screen(), 140, 110, 160, 130, c.background);
    drawTank(g, c.tank, c.view);
    const bool erase = c.view == TankView::Erased;

    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            int dx = x - (t.x - 3), dy = y - (t.y - 3);
            int expected = (x >= 140 && x <= 160 && y >= 110 && y <= 130) ? c.background : 0;
            if (dx >= 0 && dx < 7 && dy >= 0 && dy < 4) expected = expectedPixel(dx, dy, t.colour, c.background, erase);
            ASSERT_EQ(readPixel(tg.screen(), x, y), expected) << "at " << x << "," << y;
        }
    }
    // The current colour is left at the drawing colour.
    EXPECT_EQ(tg.screen().colour, erase ? 0 : t.colour);
}

INSTANTIATE_TEST_SUITE_P(Cases, TankPictureCases,
                         ::testing::Values(TankCase{1, TankView::Drawn, 0},    // tank 1 in colour 2 on sky
                                           TankCase{4, TankView::Drawn, 10},   // tank 4 in colour 5 over ground
                                           TankCase{3, TankView::Erased, 12},  // erasing over ground digs a tank-shaped hole
                                           TankCase{2, TankView::Erased, 0}));

TEST(TankPicture, ErasingRemovesADrawnTankCompletely) {
    test::TestGame tg;
    Tank& t = tg.state().tanks[1];
    t.health = 1;
    t.x = 10;
    t.y = 50;
    drawTank(tg.game, 1, TankView::Drawn);
    drawTank(tg.game, 1, TankView::Erased);
    for (int y = 40; y < 60; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(readPixel(tg.screen(), x, y), 0) << x << "," << y;
}

TEST(TankPicture, ADestroyedTankIsNeitherDrawnNorErased) {
    for (int health : {0, -5}) {
        for (TankView view : {TankView::Erased, TankView::Drawn}) {
            SCOPED_TRACE(testing::Message() << "health " << health << (view == TankView::Drawn ? " drawn" : " erased"));
            test::TestGame tg;
            Tank& t = tg.state().tanks[2];
            t.health = 100;
            t.x = 200;
            t.y = 100;
            drawTank(tg.game, 2, TankView::Drawn);
            Screen before = tg.screen();
            t.health = static_cast<std::int16_t>(health);
            setColour(tg.screen(), 9);
            drawTank(tg.game, 2, view);
            EXPECT_EQ(tg.screen().pixels, before.pixels);
            EXPECT_EQ(tg.screen().colour, 9);
        }
    }
}

// At and just beyond the edges the whole picture still fits or is cut:
// every pixel on the screen is as the picture says, and nothing else moves.
TEST(TankPicture, NearTheEdgesEveryVisiblePixelIsThePicture) {
    const int places[][2] = {{3, 3}, {316, 199}, {3, 199}, {316, 3}, {2, 100}, {317, 100}, {100, 2}, {0, 0}, {319, 199}};
    for (const auto& place : places) {
        SCOPED_TRACE(testing::Message() << "at " << place[0] << "," << place[1]);
        test::TestGame tg;
        Tank& t = tg.state().tanks[3];
        t.health = 100;
        t.x = static_cast<std::int16_t>(place[0]);
        t.y = static_cast<std::int16_t>(place[1]);
        fillBox(tg.screen(), 0, 0, 319, 199, 10);
        const std::uint64_t version = tg.screen().version;
        drawTank(tg.game, 3, TankView::Drawn);
        EXPECT_GT(tg.screen().version, version);
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const int dx = x - (t.x - 3), dy = y - (t.y - 3);
                const bool inPicture = dx >= 0 && dx < 7 && dy >= 0 && dy < 4;
                const int expected = inPicture ? expectedPixel(dx, dy, t.colour, 10, false) : 10;
                ASSERT_EQ(readPixel(tg.screen(), x, y), expected) << "at " << x << "," << y;
            }
        }
    }
}

TEST(TankPicture, IsClippedAtTheScreenEdge) {
    test::TestGame tg;
    Tank& t = tg.state().tanks[1];
    t.health = 100;
    t.x = 1;
    t.y = 199;
    drawTank(tg.game, 1, TankView::Drawn);
    EXPECT_EQ(readPixel(tg.screen(), 0, 196), 2);  // turret x-1
    EXPECT_EQ(readPixel(tg.screen(), 1, 198), 16);
    EXPECT_EQ(readPixel(tg.screen(), 3, 198), 18);
    EXPECT_EQ(readPixel(tg.screen(), 4, 197), 2);
    EXPECT_EQ(readPixel(tg.screen(), 5, 197), 0);
}

}  // namespace
}  // namespace vorx
