#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "core/draw.h"

namespace vorx {
namespace {

using Points = std::set<std::pair<int, int>>;

Screen openedScreen() {
    Screen s;
    openScreen(s);
    return s;
}

Points setPixels(const Screen& s) {
    Points p;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (s.at(x, y) != 0) p.insert({x, y});
    return p;
}

// The pixels (x0 + k, ys[k]).
Points columnsWithRows(int x0, const std::vector<int>& ys) {
    Points p;
    for (std::size_t k = 0; k < ys.size(); ++k) p.insert({x0 + static_cast<int>(k), ys[k]});
    return p;
}

// The pixels (xs[k], y0 + k).
Points rowsWithColumns(int y0, const std::vector<int>& xs) {
    Points p;
    for (std::size_t k = 0; k < xs.size(); ++k) p.insert({xs[k], y0 + static_cast<int>(k)});
    return p;
}

struct LineCase {
    const char* what;
    int x1, y1, x2, y2;
    Points pixels;
};

TEST(DrawLine, SetsExactlyTheRulePixelsBothWays) {
    const std::vector<LineCase> cases = {
        {"shallow", 0, 0, 10, 1, columnsWithRows(0, {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1})},
        {"three steps", 0, 0, 10, 3, columnsWithRows(0, {0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3})},
        {"falling", 0, 3, 10, 0, columnsWithRows(0, {3, 2, 2, 2, 2, 1, 1, 1, 0, 0, 0})},
        {"steep", 0, 0, 1, 10, rowsWithColumns(0, {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1})},
        {"steep leftwards", 50, 20, 47, 30, rowsWithColumns(20, {50, 50, 50, 49, 49, 49, 48, 48, 48, 48, 47})},
        {"diagonal", 5, 5, 8, 8, columnsWithRows(5, {5, 6, 7, 8})},
        {"vertical", 7, 9, 7, 5, rowsWithColumns(5, {7, 7, 7, 7, 7})},
        {"horizontal", 3, 4, 6, 4, columnsWithRows(3, {4, 4, 4, 4})},
        {"one point", 9, 9, 9, 9, {{9, 9}}},
    };
    for (const auto& c : cases) {
        for (bool reversed : {false, true}) {
            Screen s = openedScreen();
            if (reversed)
                drawLine(s, c.x2, c.y2, c.x1, c.y1, 12);
            else
                drawLine(s, c.x1, c.y1, c.x2, c.y2, 12);
            EXPECT_EQ(setPixels(s), c.pixels) << c.what << (reversed ? " reversed" : "");
            EXPECT_EQ(s.colour, 15);
        }
    }
}

// The rule for a line on the screen, written the plain way: along the longer
// axis every pixel, the other coordinate (4 * short * k + 3 * long) / (4 * long).
void ruleLine(Screen& s, int x1, int y1, int x2, int y2, std::uint8_t colour) {
    if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
    const int dx = x2 - x1, ady = std::abs(y2 - y1), sgn = y2 >= y1 ? 1 : -1;
    auto put = [&](int x, int y) { s.pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = colour; };
    if (dx > ady)
        for (int k = 0; k <= dx; ++k) put(x1 + k, y1 + sgn * ((4 * ady * k + 3 * dx) / (4 * dx)));
    else if (dx == 0)
        for (int k = 0; k <= ady; ++k) put(x1, y1 + sgn * k);
    else
        for (int k = 0; k <= ady; ++k) put(x1 + (4 * dx * k + 3 * ady) / (4 * ady), y1 + sgn * k);
}

// Every length and slope up to the longest lines the screen holds, both
// ways round: from a few starting points to every point near them and to
// every point of the screen's edges.
TEST(DrawLine, EveryLengthAndSlopeFollowsTheRule) {
    std::vector<std::pair<int, int>> ends;
    for (int x = 0; x < kScreenWidth; ++x) ends.insert(ends.end(), {{x, 0}, {x, kScreenHeight - 1}});
    for (int y = 0; y < kScreenHeight; ++y) ends.insert(ends.end(), {{0, y}, {kScreenWidth - 1, y}});
    // The traced pixels of a line, painted, are the drawn ones.
    Screen drawn = openedScreen(), rule = openedScreen(), traced = openedScreen();
    int lines = 0, differ = 0;
    for (auto [sx, sy] : {std::pair{0, 0}, {319, 199}, {160, 100}, {37, 151}}) {
        std::vector<std::pair<int, int>> targets = ends;
        for (int dy = -20; dy <= 20; ++dy)
            for (int dx = -20; dx <= 20; ++dx)
                if (readPixel(drawn, sx + dx, sy + dy) >= 0) targets.push_back({sx + dx, sy + dy});
        for (auto [ex, ey] : targets) {
            LinePixels line, reversed;
            traceLine(line, sx, sy, ex, ey);
            traceLine(reversed, ex, ey, sx, sy);
            drawLine(drawn, sx, sy, ex, ey, 12);
            paintLine(traced, line, 12);
            ruleLine(rule, sx, sy, ex, ey, 12);
            ++lines;
            if ((drawn.pixels != rule.pixels || traced.pixels != rule.pixels) && ++differ <= 5)
                ADD_FAILURE() << "(" << sx << ", " << sy << ") to (" << ex << ", " << ey << ")";
            drawLine(drawn, ex, ey, sx, sy, 0);  // the reverse line clears exactly the same pixels
            paintLine(traced, reversed, 0);
            ruleLine(rule, sx, sy, ex, ey, 0);
            if ((drawn.pixels != rule.pixels || traced.pixels != rule.pixels) && ++differ <= 5)
                ADD_FAILURE() << "(" << ex << ", " << ey << ") to (" << sx << ", " << sy << ") reversed";
        }
    }
    EXPECT_EQ(differ, 0) << "of " << lines << " lines";
}

// One LinePixels traced again and again, as a flight's trail is: a shape it
// holds (of the last two) is moved to the new place, a line cut at the edges (or wholly off
// the screen) in between leaves no shape to move, and every line painted is
// the drawn one.
TEST(TraceLine, ReusedForLinesOfTheSameShapeAnywhere) {
    LinePixels line;
    Screen drawn = openedScreen(), traced = openedScreen();
    int lines = 0, differ = 0;
    for (int dy = -14; dy <= 14; ++dy) {
        for (int dx = -14; dx <= 14; ++dx) {
            const int starts[][2] = {{100, 100}, {30, 170}, {-5, 50}, {250, 20}, {3, 195}, {100, 100}};
            // Two shapes in turn, as a trail's steps most often go.
            for (int turn = 0; turn < 12; ++turn) {
                const auto& st = starts[turn / 2];
                const int x1 = st[0], y1 = st[1];
                const int x2 = x1 + (turn % 2 ? dy : dx), y2 = y1 + (turn % 2 ? dx : dy);
                traceLine(line, x1, y1, x2, y2);
                for (int colour : {12, 0}) {
                    drawLine(drawn, x1, y1, x2, y2, colour);
                    paintLine(traced, line, colour);
                    if (drawn.pixels != traced.pixels && ++differ <= 5)
                        ADD_FAILURE() << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ") in " << colour;
                }
                ++lines;
            }
        }
    }
    EXPECT_EQ(differ, 0) << "of " << lines << " lines";
}

// Every shape a line on the screen can have, from the top left corner: the
// traced offsets are the rule's pixels (the shape's quotient is worked out
// differently from the rule's, so every pair of sides is tried).
TEST(TraceLine, EveryShapeOnTheScreenFollowsTheRule) {
    int differ = 0;
    for (int dy = 0; dy < kScreenHeight; ++dy) {
        for (int dx = 0; dx < kScreenWidth; ++dx) {
            LinePixels line;
            traceLine(line, 0, 0, dx, dy);
            const LinePixels::Shape& shape = line.shape();
            std::vector<int> traced(shape.offsets.begin(), shape.offsets.begin() + shape.count), rule;
            const int longSide = std::max(dx, dy), shortSide = std::min(dx, dy);
            for (int k = 0; k <= longSide; ++k) {
                const int q = (4 * shortSide * k + 3 * longSide) / (4 * longSide == 0 ? 1 : 4 * longSide);
                rule.push_back(dx >= dy && dx > 0 ? q * kScreenWidth + k : k * kScreenWidth + q);
            }
            std::vector<int> placed;
            for (int at : traced) placed.push_back(line.base + at);
            if (placed != rule && ++differ <= 5) ADD_FAILURE() << "(0, 0) to (" << dx << ", " << dy << ")";
        }
    }
    EXPECT_EQ(differ, 0);
}

TEST(DrawLine, CutAtTheScreenEdgesWithRoundedCutPoints) {
    const std::vector<LineCase> cases = {
        // Cut at x = 0, y = 10: the rest runs from (0, 10) to (10, 20).
        {"left edge", -10, 0, 10, 20, columnsWithRows(0, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})},
        // Cut at (0, 0.5): rounded to (0, 0), then drawn to (5, 1) by the
        // rule, not as the visible part of the whole line (which has y = 1).
        {"left edge, tie", -5, 0, 5, 1, columnsWithRows(0, {0, 0, 1, 1, 1, 1})},
        // Cut at (319, 104.5), rounded to 104, then (310, 100)..(319, 104).
        {"right edge", 310, 100, 330, 110, columnsWithRows(310, {100, 101, 101, 102, 102, 102, 103, 103, 104, 104})},
        {"bottom edge", 100, 190, 110, 210, rowsWithColumns(190, {100, 101, 101, 102, 102, 102, 103, 103, 104, 104})},
        {"top edge", 20, -10, 20, 3, rowsWithColumns(0, {20, 20, 20, 20})},
        // Cut twice: at (299.98, 0) and at (319, 18.5), exactly half a pixel,
        // which rounds to 18; then (300, 0)..(319, 18).
        {"two cuts, tie", 46, -247, 592, 284,
         columnsWithRows(300, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14, 15, 16, 17, 18})},

        {"across the screen", -10, 50, 330, 50, {}},
        {"corner to corner", -100, -100, 400, 400, {}},
        {"wholly left", -10, -10, -1, 50, {}},
        {"wholly above", 0, -5, 10, -1, {}},
        {"past a corner", -10, 5, 5, -10, {}},
        {"wholly right and below", 320, 200, 400, 260, {}},
    };
    for (const auto& c : cases) {
        Points want = c.pixels;
        if (std::string(c.what) == "across the screen")
            for (int x = 0; x < kScreenWidth; ++x) want.insert({x, 50});
        if (std::string(c.what) == "corner to corner")
            for (int k = 0; k < kScreenHeight; ++k) want.insert({k, k});
        for (bool reversed : {false, true}) {
            Screen s = openedScreen(), traced = openedScreen();
            LinePixels line;
            if (reversed) {
                drawLine(s, c.x2, c.y2, c.x1, c.y1, 12);
                traceLine(line, c.x2, c.y2, c.x1, c.y1);
            } else {
                drawLine(s, c.x1, c.y1, c.x2, c.y2, 12);
                traceLine(line, c.x1, c.y1, c.x2, c.y2);
            }
            paintLine(traced, line, 12);
            EXPECT_EQ(setPixels(s), want) << c.what << (reversed ? " reversed" : "");
            EXPECT_EQ(setPixels(traced), want) << c.what << (reversed ? " reversed, traced" : ", traced");
            // Only a line with something on the screen counts as a change.
            EXPECT_EQ(traced.version, s.version) << c.what;
        }
    }
}

TEST(DrawLine, UsesTheCurrentColourWhenNoneIsGiven) {
    Screen s = openedScreen();
    setColour(s, 6);
    drawLine(s, 0, 0, 3, 0);
    EXPECT_EQ(readPixel(s, 3, 0), 6);
    drawLine(s, 0, 1, 3, 1, 200);
    EXPECT_EQ(readPixel(s, 2, 1), 200);
    EXPECT_EQ(s.colour, 6);
}

TEST(DrawBox, FourEdgesCornersIncluded) {
    Points box;
    for (int x = 10; x <= 20; ++x) box.insert({x, 10}), box.insert({x, 15});
    for (int y = 10; y <= 15; ++y) box.insert({10, y}), box.insert({20, y});
    ASSERT_EQ(box.size(), 30u);
    for (auto [x1, y1, x2, y2] : std::vector<std::tuple<int, int, int, int>>{{10, 10, 20, 15}, {20, 15, 10, 10}}) {
        Screen s = openedScreen();
        drawBox(s, x1, y1, x2, y2, 3);
        EXPECT_EQ(setPixels(s), box);
        EXPECT_EQ(readPixel(s, 15, 12), 0);
    }
    Screen s = openedScreen();
    drawBox(s, -5, -5, 5, 5, 3);  // only the right and bottom edges show
    Points visible;
    for (int k = 0; k <= 5; ++k) visible.insert({5, k}), visible.insert({k, 5});
    EXPECT_EQ(setPixels(s), visible);
    Screen dot = openedScreen();
    drawBox(dot, 7, 7, 7, 7, 3);
    EXPECT_EQ(setPixels(dot), (Points{{7, 7}}));
}

// Offsets (dx, dy) mirrored into all four quadrants.
Points mirrored(int cx, int cy, const std::vector<std::pair<int, int>>& offsets) {
    Points p;
    for (auto [dx, dy] : offsets)
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) p.insert({cx + sx * dx, cy + sy * dy});
    return p;
}

TEST(DrawCircle, SmallRadiiPixelByPixel) {
    struct Case {
        float radius;
        Points pixels;
    };
    const std::vector<Case> cases = {
        {0, {{100, 50}}},
        {1, mirrored(100, 50, {{0, 1}, {1, 0}})},
        // Vertical offsets are scaled by 214/256, rounded: a(2) = 2.
        {2, mirrored(100, 50, {{0, 2}, {2, 0}, {1, 2}, {2, 1}})},
        {2.5f, mirrored(100, 50, {{0, 2}, {2, 0}, {1, 2}, {2, 1}})},  // rounds to 2
        // Radius 5 reaches 5 sideways and a(5) = 4 up and down.
        {5, mirrored(100, 50, {{0, 4}, {5, 0}, {1, 4}, {5, 1}, {2, 4}, {5, 2}, {3, 3}, {4, 3}})},
    };
    for (const auto& c : cases) {
        Screen s = openedScreen();
        drawCircle(s, 100, 50, c.radius, 9);
        EXPECT_EQ(setPixels(s), c.pixels) << "radius " << c.radius;
        EXPECT_EQ(s.colour, 15);
    }
    Screen one = openedScreen();
    drawCircle(one, 100, 50, 1, 9);
    EXPECT_EQ(setPixels(one).size(), 4u);
    EXPECT_EQ(readPixel(one, 100, 50), 0);
}

// Every set pixel lies on the ellipse of the radius (vertical distances
// stretched back by 256/214) within the rounding of the outline.
::testing::AssertionResult onOutline(const Points& p, int cx, int cy, double radius) {
    for (auto [x, y] : p) {
        double dx = x - cx, dy = (y - cy) * 256.0 / 214.0;
        double d = std::sqrt(dx * dx + dy * dy);
        if (std::abs(d - radius) > 1.5)
            return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << d << " from the centre";
    }
    return ::testing::AssertionSuccess();
}

TEST(DrawCircle, RadiusTwentySpans41ColumnsAnd35Rows) {
    Screen s = openedScreen();
    drawCircle(s, 160, 100, 20, 14);
    Points p = setPixels(s);
    int minX = 999, maxX = -1, minY = 999, maxY = -1;
    for (auto [x, y] : p) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        EXPECT_TRUE(p.count({320 - x, y}) && p.count({x, 200 - y})) << "not symmetric at " << x << "," << y;
    }
    EXPECT_EQ(maxX - minX + 1, 41);
    EXPECT_EQ(maxY - minY + 1, 35);
    EXPECT_TRUE(p.count({140, 100}) && p.count({180, 100}) && p.count({160, 83}) && p.count({160, 117}));
    EXPECT_TRUE(onOutline(p, 160, 100, 20));
    EXPECT_EQ(readPixel(s, 160, 100), 0);
}

TEST(DrawCircle, OnlyTheVisiblePointsOfCirclesOffTheScreen) {
    Screen corner = openedScreen();
    drawCircle(corner, 0, 0, 5, 9);
    EXPECT_EQ(setPixels(corner),
              (Points{{0, 4}, {5, 0}, {1, 4}, {5, 1}, {2, 4}, {5, 2}, {3, 3}, {4, 3}}));

    Screen farCorner = openedScreen();
    drawCircle(farCorner, 319, 199, 5, 9);
    EXPECT_EQ(setPixels(farCorner),
              (Points{{319, 195}, {314, 199}, {318, 195}, {314, 198}, {317, 195}, {314, 197}, {316, 196}, {315, 196}}));

    Screen away = openedScreen();
    drawCircle(away, -100, -100, 50, 9);
    EXPECT_TRUE(setPixels(away).empty());

    // Radius 300 around a point on the screen: only the arc near the right
    // edge is visible, and nothing wraps round onto other rows.
    Screen big = openedScreen();
    drawCircle(big, 10, 100, 300, 9);
    Points p = setPixels(big);
    EXPECT_FALSE(p.empty());
    EXPECT_TRUE(onOutline(p, 10, 100, 300));
    for (auto [x, y] : p) EXPECT_GE(x, 280) << y;

    Screen middle = openedScreen();
    drawCircle(middle, 160, 100, 300, 9);  // the whole outline is off the screen
    EXPECT_TRUE(setPixels(middle).empty());
}

TEST(DrawCirclePair, LeavesWhatTwoCirclesOneColumnApartLeave) {
    // On the screen, across each edge and far off it.
    const std::vector<std::pair<int, int>> centres = {{160, 100}, {0, 100},  {-1, 50},  {318, 20}, {319, 199},
                                                      {320, 0},   {-40, 90}, {150, -3}, {200, 230}};
    for (auto [cx, cy] : centres) {
        for (float radius : {0.0f, 1.0f, 7.0f, 33.0f, 75.0f, 300.0f}) {
            Screen two = openedScreen();
            fillBox(two, 100, 120, 220, 199, 10);
            Screen pair = two;
            drawCircle(two, cx, cy, radius, 3);
            drawCircle(two, cx + 1, cy, radius, 3);
            drawCirclePair(pair, cx, cy, radius, 3);
            EXPECT_TRUE(pair.pixels == two.pixels) << "(" << cx << ", " << cy << ") radius " << radius;
        }
    }
}

// The fill written the plain way, a pixel at a time, as a reference.
void ruleFill(Screen& s, int x, int y, int paintColour, int borderColour) {
    if (readPixel(s, x, y) < 0 || readPixel(s, x, y) == borderColour) return;
    const auto paint = static_cast<std::uint8_t>(paintColour);
    auto border = [&](int px, int py) { return s.at(px, py) == borderColour; };
    struct Seed {
        int x, y;
        bool first;
    };
    std::vector<Seed> stack{{x, y, true}};
    while (!stack.empty()) {
        Seed seed = stack.back();
        stack.pop_back();
        if (border(seed.x, seed.y)) continue;
        int left = seed.x, right = seed.x;
        while (left > 0 && !border(left - 1, seed.y)) --left;
        while (right < kScreenWidth - 1 && !border(right + 1, seed.y)) ++right;
        bool painted = true;
        for (int px = left; px <= right; ++px) painted = painted && s.at(px, seed.y) == paint;
        if (painted && !seed.first) continue;
        for (int px = left; px <= right; ++px) s.pixels[static_cast<std::size_t>(seed.y * kScreenWidth + px)] = paint;
        for (int ny : {seed.y - 1, seed.y + 1}) {
            if (ny < 0 || ny >= kScreenHeight) continue;
            bool inRun = false;
            for (int px = left; px <= right; ++px) {
                bool open = !border(px, ny);
                if (open && !inRun) stack.push_back({px, ny, false});
                inRun = open;
            }
        }
    }
}

// Busy pictures: border lines and boxes, specks of the paint colour and of
// others, runs of every length; started inside and on painted pixels, with
// a border colour that is not on the screen at all too.
TEST(FloodFill, BusyPicturesFillAsThePlainRuleDoes) {
    std::mt19937 rng(12);
    auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int picture = 0; picture < 40; ++picture) {
        Screen s = openedScreen();
        for (int k = 0; k < 60; ++k) drawLine(s, any(320), any(200), any(320), any(200), 15);
        for (int k = 0; k < 20; ++k) fillBox(s, any(320), any(200), any(320), any(200), any(4) ? 9 : 15);
        for (int k = 0; k < 300; ++k) setPixel(s, any(320), any(200), any(3) == 0 ? 15 : any(16));
        const int border = picture % 10 == 9 ? 300 : 15;
        const int sx = any(320), sy = any(200);
        Screen rule = s;
        floodFill(s, sx, sy, 9, border);
        ruleFill(rule, sx, sy, 9, border);
        EXPECT_TRUE(s.pixels == rule.pixels) << "picture " << picture << " from (" << sx << ", " << sy << ")";
    }
}

TEST(FloodFill, DoesNotPassADiagonalLine) {
    Screen s = openedScreen();
    drawBox(s, 10, 10, 30, 30, 15);
    drawLine(s, 10, 10, 30, 30, 15);
    floodFill(s, 25, 15, 9, 15);
    for (int y = 11; y <= 29; ++y)
        for (int x = 11; x <= 29; ++x) {
            int want = x == y ? 15 : x > y ? 9 : 0;
            EXPECT_EQ(s.at(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(readPixel(s, 5, 5), 0);
    EXPECT_EQ(readPixel(s, 31, 20), 0);
}

TEST(FloodFill, ARegionWithHoles) {
    Screen s = openedScreen();
    drawBox(s, 50, 50, 80, 70, 15);
    fillBox(s, 60, 55, 62, 57, 15);   // a solid hole
    drawBox(s, 65, 60, 69, 64, 15);   // a hollow hole: its inside is cut off
    setPixel(s, 75, 60, 4);           // another colour is painted over
    setPixel(s, 52, 68, 9);           // so is the paint colour itself
    Screen before = s;
    floodFill(s, 52, 52, 9, 15);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            bool inside = x > 50 && x < 80 && y > 50 && y < 70;
            bool cutOff = x > 65 && x < 69 && y > 60 && y < 64;
            int want = before.at(x, y) == 15 || !inside ? before.at(x, y) : cutOff ? 0 : 9;
            ASSERT_EQ(s.at(x, y), want) << x << "," << y;
        }
}

TEST(FloodFill, StartOnTheBorderOrOffTheScreenChangesNothing) {
    Screen s = openedScreen();
    drawBox(s, 0, 0, 20, 20, 15);
    Screen before = s;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 5}, {20, 20}, {-1, 5}, {320, 5}, {5, 200}, {5, -1}}) {
        floodFill(s, x, y, 9, 15);
        EXPECT_EQ(s.pixels, before.pixels) << x << "," << y;
    }
}

TEST(FloodFill, FillsTheWholeScreenUpToItsEdges) {
    Screen s = openedScreen();
    // A snake: vertical walls on every odd column, open alternately at the
    // bottom and at the top, so the region is one long winding path.
    for (int x = 1; x < kScreenWidth; x += 2) {
        if (x % 4 == 1)
            drawLine(s, x, 0, x, 198, 15);
        else
            drawLine(s, x, 1, x, 199, 15);
    }
    floodFill(s, 0, 0, 9, 15);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            bool wall = x % 2 == 1 && (x % 4 == 1 ? y <= 198 : y >= 1);
            ASSERT_EQ(s.at(x, y), wall ? 15 : 9) << x << "," << y;
        }
}

TEST(FloodFill, ARunAlreadyInThePaintColourIsNotSearchedFrom) {
    Screen s = openedScreen();
    drawLine(s, 0, 100, 319, 100, 9);
    Screen halves = s;
    floodFill(halves, 10, 50, 9, 15);
    for (int y : {0, 99, 100}) EXPECT_EQ(halves.at(200, y), 9) << y;
    for (int y : {101, 199}) EXPECT_EQ(halves.at(200, y), 0) << y;

    floodFill(s, 10, 100, 9, 15);  // the starting run is always searched
    for (int y : {0, 99, 100, 101, 199}) EXPECT_EQ(s.at(200, y), 9) << y;
}

}  // namespace
}  // namespace vorx
