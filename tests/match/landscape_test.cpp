#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/draw.h"
#include "match/match.h"
#include "support/test_game.h"

namespace vorx {
namespace {

constexpr int kFill = 12;
constexpr int kLine = 4;

struct Column {
    int top = -1, bottom = -1;  // first and last row of the surface line
};

// Checks one column of a finished landscape: sky above the surface line, one
// unbroken run of line pixels, ground below it down to row 199.
Column checkColumn(const Screen& s, int x) {
    Column c;
    for (int y = 0; y < kScreenHeight; ++y) {
        if (s.at(x, y) != kLine) continue;
        if (c.top < 0) c.top = y;
        c.bottom = y;
    }
    EXPECT_GE(c.top, 0) << "no surface line in column " << x;
    if (c.top < 0) return c;
    for (int y = 0; y < kScreenHeight; ++y) {
        int want = y < c.top ? 0 : (y <= c.bottom ? kLine : kFill);
        if (s.at(x, y) != want) {
            ADD_FAILURE() << "column " << x << " row " << y << " holds " << int(s.at(x, y)) << ", expected " << want
                          << " (line from row " << c.top << " to " << c.bottom << ")";
            break;
        }
    }
    return c;
}

void fillWithJunk(Screen& s) { fillBox(s, 0, 0, 319, 199, 7); }

TEST(Landscape, FlatWithoutHills) {
    // Start height round(u * 80 + 100); then every vertex keeps it.
    for (auto [u, row] : std::vector<std::pair<float, int>>{{0.0f, 100}, {0.5f, 140}, {0.99999994f, 180}}) {
        SCOPED_TRACE(row);
        test::TestGame tg;
        tg.state().settings.hillsPercent = 0;
        // x steps of 50 reach 350 after seven vertices; the heights drawn
        // for them cannot move the line.
        tg.game.random.queueValues({u});
        for (int i = 0; i < 7; ++i) tg.game.random.queueValues({0.8f, 0.9f});
        fillWithJunk(tg.screen());
        generateLandscape(tg.game, kFill, kLine);
        EXPECT_EQ(tg.game.random.draws(), 15u);
        for (int x = 0; x < kScreenWidth; ++x) {
            Column c = checkColumn(tg.screen(), x);
            EXPECT_EQ(c.top, row);
            EXPECT_EQ(c.bottom, row);
        }
    }
}

TEST(Landscape, CraftedHillsFollowTheDrawsExactly) {
    test::TestGame tg;
    tg.state().settings.hillsPercent = 100;
    // Each vertex: x = round(prev x + u*50 + 10), then y = round(prev y +
    // u*200 - 100), drawn again from the same prev y while outside 41..189.
    tg.game.random.queueValues({
        0.5f,                // start height 140
        0.8f, 0.0f, 0.25f,   // x 50; y 40 is refused, then 90
        0.8f, 0.999f, 0.995f,  // x 100; y 190 is refused, then 189
        0.0f, 0.5f,          // x 110 (the shortest step); y 189
        0.25f, 0.0f,         // x 132.5 rounds to even 132; y 89
        0.8f, 0.745f,        // x 182; y 138
        0.99f, 0.5f,         // x 241.5000005 rounds to 242; y 138
        0.8f, 0.5f,          // x 292; y 138
        0.5f, 0.75f,         // x 327 is past the edge: the last vertex, y 188
    });
    fillWithJunk(tg.screen());
    generateLandscape(tg.game, kFill, kLine);
    EXPECT_EQ(tg.game.random.draws(), 19u);

    // The same chain of lines drawn on its own, from each vertex back to the
    // one before it.
    const std::vector<std::pair<int, int>> vertices = {{0, 140},   {50, 90},   {100, 189}, {110, 189}, {132, 89},
                                                       {182, 138}, {242, 138}, {292, 138}, {327, 188}};
    Screen outline;
    for (std::size_t i = 1; i < vertices.size(); ++i)
        drawLine(outline, vertices[i].first, vertices[i].second, vertices[i - 1].first, vertices[i - 1].second, kLine);
    for (int x = 0; x < kScreenWidth; ++x) {
        int top = -1;
        for (int y = 0; y < kScreenHeight && top < 0; ++y)
            if (outline.at(x, y) == kLine) top = y;
        ASSERT_GE(top, 0);
        for (int y = 0; y < kScreenHeight; ++y) {
            int want = outline.at(x, y) == kLine ? kLine : (y < top ? 0 : kFill);
            ASSERT_EQ(tg.screen().at(x, y), want) << "column " << x << " row " << y;
        }
    }
}

// Whatever the draws, the ground is exactly the area under the line and every
// line pixel lies between rows 41 and 189.
TEST(Landscape, GroundFillsExactlyBelowTheLine) {
    for (int hills : {0, 55, 100}) {
        for (std::uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(testing::Message() << "hills " << hills << " seed " << seed);
            test::TestGame tg;
            tg.game.random.lockSeed(seed);
            tg.state().settings.hillsPercent = static_cast<std::int16_t>(hills);
            fillWithJunk(tg.screen());
            generateLandscape(tg.game, kFill, kLine);
            int highest = 200, lowest = -1;
            const int firstTop = checkColumn(tg.screen(), 0).top;
            for (int x = 0; x < kScreenWidth; ++x) {
                Column c = checkColumn(tg.screen(), x);
                highest = std::min(highest, c.top < 0 ? highest : c.top);
                lowest = std::max(lowest, c.bottom);
                if (hills == 0) {
                    // One horizontal line at the start height.
                    EXPECT_EQ(c.top, firstTop);
                    EXPECT_EQ(c.bottom, firstTop);
                }
            }
            EXPECT_GE(highest, 41);
            EXPECT_LE(lowest, 189);
            if (hills == 0) {
                EXPECT_GE(highest, 100);
                EXPECT_LE(highest, 180);
            }
        }
    }
}

}  // namespace
}  // namespace vorx
