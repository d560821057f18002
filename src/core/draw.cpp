#include "core/draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vorx {

namespace {

constexpr double kMaxX = kScreenWidth - 1;
constexpr double kMaxY = kScreenHeight - 1;

int outCode(double x, double y) {
    int code = 0;
    if (x < 0) code |= 1;
    if (x > kMaxX) code |= 2;
    if (y < 0) code |= 4;
    if (y > kMaxY) code |= 8;
    return code;
}

// Cut the line at the screen edges (Cohen-Sutherland). False when nothing of
// it lies on the screen. Every cut point is worked out from the original end
// points, never from a point already cut: a second cut taken from the first
// one's rounding error can land a hair beside an exact half pixel, and the
// cut points are then rounded to whole pixels, halves to even.
bool clipLine(double& x1, double& y1, double& x2, double& y2) {
    const double ax = x1, ay = y1, bx = x2, by = y2;
    int c1 = outCode(x1, y1), c2 = outCode(x2, y2);
    while (true) {
        if (!(c1 | c2)) return true;
        if (c1 & c2) return false;
        int c = c1 ? c1 : c2;
        double x = 0, y = 0;
        if (c & 8) {
            x = ax + (bx - ax) * (kMaxY - ay) / (by - ay);
            y = kMaxY;
        } else if (c & 4) {
            x = ax + (bx - ax) * (0 - ay) / (by - ay);
            y = 0;
        } else if (c & 2) {
            y = ay + (by - ay) * (kMaxX - ax) / (bx - ax);
            x = kMaxX;
        } else {
            y = ay + (by - ay) * (0 - ax) / (bx - ax);
            x = 0;
        }
        if (c == c1) {
            x1 = x, y1 = y;
            c1 = outCode(x1, y1);
        } else {
            x2 = x, y2 = y;
            c2 = outCode(x2, y2);
        }
    }
}

// floor(n / (4 * L)) is (n * kQuarterInverse[L]) >> 40 for every n below
// 2^40 / (4 * L), far above the largest numerator a line on the screen has
// (3 * 319 + 4 * 319 * 319 < 2^19): the error of the rounded-up inverse,
// times n, stays below 1 / (4 * L), the least gap to the next whole number.
constexpr int kInverseShift = 40;
constexpr auto kQuarterInverse = [] {
    std::array<std::uint64_t, kScreenWidth> inverse{};
    for (std::uint64_t l = 1; l < inverse.size(); ++l) inverse[l] = (std::uint64_t{1} << kInverseShift) / (4 * l) + 1;
    return inverse;
}();

// The pixels of a line whose end points both lie on the screen, handed to
// `put` as offsets into the screen in drawing order. Along the longer axis
// every pixel is set; the other coordinate of step k is
// (4 * short * k + 3 * long) / (4 * long), which grows by 0 or 1 a step
// (short <= long) and is 0 at the start (3 * long < 4 * long). The quotient
// is taken by a multiplication, so no pixel waits for a division.
template <class Put>
void forEachLinePixel(int x1, int y1, int x2, int y2, Put put) {
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = x2 - x1;
    const int ady = std::abs(y2 - y1);
    const int rowStep = y2 >= y1 ? kScreenWidth : -kScreenWidth;
    const bool steep = dx <= ady;
    const int longSide = steep ? ady : dx, shortSide = steep ? dx : ady;
    const int longStep = steep ? rowStep : 1, shortStep = steep ? 1 : rowStep;
    const std::uint64_t inverse = kQuarterInverse[static_cast<std::size_t>(longSide)];
    const auto add = static_cast<std::uint64_t>(4 * shortSide);
    std::uint64_t numerator = static_cast<std::uint64_t>(3 * longSide);
    std::uint64_t q = 0;
    int at = y1 * kScreenWidth + x1;
    put(at);
    for (int k = 1; k <= longSide; ++k) {
        numerator += add;
        const std::uint64_t next = (numerator * inverse) >> kInverseShift;
        at += longStep + (next != q ? shortStep : 0);
        q = next;
        put(at);
    }
}

// Any line, cut at the screen edges: false when nothing of it is on the
// screen, else its pixels as forEachLinePixel hands them over.
template <class Put>
bool forEachClippedLinePixel(int x1, int y1, int x2, int y2, Put put) {
    bool inside = x1 >= 0 && x1 <= kMaxX && x2 >= 0 && x2 <= kMaxX && y1 >= 0 && y1 <= kMaxY && y2 >= 0 &&
                  y2 <= kMaxY;
    if (inside) {
        forEachLinePixel(x1, y1, x2, y2, put);
        return true;
    }
    double fx1 = x1, fy1 = y1, fx2 = x2, fy2 = y2;
    if (!clipLine(fx1, fy1, fx2, fy2)) return false;
    auto snap = [](double v, double hi) { return static_cast<int>(std::clamp(std::nearbyint(v), 0.0, hi)); };
    forEachLinePixel(snap(fx1, kMaxX), snap(fy1, kMaxY), snap(fx2, kMaxX), snap(fy2, kMaxY), put);
    return true;
}

// Every shape of a line at most kShortShape pixels long on each axis, so
// tracing a short line on the screen is a look-up: the offsets from the
// first end point, then a group repeating the last one.
constexpr int kShortShape = 12;
struct ShortShape {
    std::array<std::int32_t, kShortShape + 1 + LinePixels::kGroup> offsets;
    int count;
};
constexpr int kShortShapeSide = 2 * kShortShape + 1;
const auto kShortShapes = [] {
    std::vector<ShortShape> shapes(kShortShapeSide * kShortShapeSide);
    // From the middle of the screen, where every short line fits.
    constexpr int cx = kScreenWidth / 2, cy = kScreenHeight / 2;
    for (int dy = -kShortShape; dy <= kShortShape; ++dy)
        for (int dx = -kShortShape; dx <= kShortShape; ++dx) {
            ShortShape& shape = shapes[static_cast<std::size_t>((dy + kShortShape) * kShortShapeSide + dx + kShortShape)];
            int n = 0;
            std::int32_t* const out = shape.offsets.data();
            forEachLinePixel(cx, cy, cx + dx, cy + dy,
                             [out, &n](int at) { out[n++] = at - (cy * kScreenWidth + cx); });
            for (int j = 0; j < LinePixels::kGroup; ++j) out[n + j] = out[n - 1];
            shape.count = n;
        }
    return shapes;
}();

}  // namespace

void drawLine(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    if (colour == kCurrentColour) colour = s.colour;
    const auto c = static_cast<std::uint8_t>(colour);
    std::uint8_t* const px = s.pixels.data();
    // A row on the screen is one run of bytes: the wind gauge's frame and
    // the tank's turret and track.
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    if (y1 == y2 && y1 >= 0 && y1 <= kMaxY && left >= 0 && right <= kMaxX) {
        std::uint8_t* const row = px + y1 * kScreenWidth;
        std::fill(row + left, row + right + 1, c);
        ++s.version;
        return;
    }
    if (forEachClippedLinePixel(x1, y1, x2, y2, [px, c](int at) { px[at] = c; })) ++s.version;
}

namespace {

// A line the table does not hold: one of the last two shapes moved, or
// found anew. Kept apart from traceLine, whose look-up then has nothing to
// save and restore around it.
[[gnu::noinline]] void traceOtherLine(LinePixels& line, int x1, int y1, int x2, int y2, bool inside) {
    const int dx = x2 - x1, dy = y2 - y1;
    const int base = y1 * kScreenWidth + x1;
    if (inside) {
        for (int i : {line.current, 1 - line.current}) {
            const LinePixels::Shape& held = line.shapes[static_cast<std::size_t>(i)];
            if (held.moves && held.dx == dx && held.dy == dy) {
                line.current = i;
                line.base = base;
                line.offsets = held.offsets.data();
                line.count = held.count;
                return;
            }
        }
    }
    // The new shape takes the place of the one used longer ago.
    line.current = 1 - line.current;
    LinePixels::Shape& shape = line.shapes[static_cast<std::size_t>(line.current)];
    int n = 0;
    std::int32_t* const out = shape.offsets.data();
    if (inside) {
        // The shape from the first end point: at offset 0 here.
        forEachLinePixel(x1, y1, x2, y2, [out, &n, base](int at) { out[n++] = at - base; });
        line.base = base;
        shape.moves = true;
        shape.dx = dx;
        shape.dy = dy;
    } else {
        forEachClippedLinePixel(x1, y1, x2, y2, [out, &n](int at) { out[n++] = at; });
        line.base = 0;
        shape.moves = false;
    }
    // A group after the end pixel repeats it: it is painted over again.
    if (n > 0)
        for (int j = 0; j < LinePixels::kGroup; ++j) out[n + j] = out[n - 1];
    shape.count = n;
    line.offsets = out;
    line.count = n;
}

}  // namespace

void traceLine(LinePixels& line, int x1, int y1, int x2, int y2) {
    const bool inside = x1 >= 0 && x1 <= kMaxX && x2 >= 0 && x2 <= kMaxX && y1 >= 0 && y1 <= kMaxY && y2 >= 0 &&
                        y2 <= kMaxY;
    const int dx = x2 - x1, dy = y2 - y1;
    if (inside && dx >= -kShortShape && dx <= kShortShape && dy >= -kShortShape && dy <= kShortShape) {
        const ShortShape& held =
            kShortShapes[static_cast<std::size_t>((dy + kShortShape) * kShortShapeSide + dx + kShortShape)];
        line.base = y1 * kScreenWidth + x1;
        line.offsets = held.offsets.data();
        line.count = held.count;
        return;
    }
    traceOtherLine(line, x1, y1, x2, y2, inside);
}

// A group of pixels at a time: the trail's lines are a few pixels long,
// and a fixed stride keeps the loop's end predictable.
void paintLine(Screen& s, const LinePixels& line, int colour) {
    const int count = line.count;
    if (count == 0) return;
    if (colour == kCurrentColour) colour = s.colour;
    const auto c = static_cast<std::uint8_t>(colour);
    std::uint8_t* const px = s.pixels.data() + line.base;
    const std::int32_t* const at = line.offsets;
    // Written out: left as a loop of eight, the compiler keeps the loop.
    static_assert(LinePixels::kGroup == 8);
    for (const std::int32_t* group = at; group < at + count; group += LinePixels::kGroup) {
        px[group[0]] = c;
        px[group[1]] = c;
        px[group[2]] = c;
        px[group[3]] = c;
        px[group[4]] = c;
        px[group[5]] = c;
        px[group[6]] = c;
        px[group[7]] = c;
    }
    ++s.version;
}

void drawBox(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    drawLine(s, x1, y1, x2, y1, colour);
    drawLine(s, x1, y2, x2, y2, colour);
    drawLine(s, x1, y1, x1, y2, colour);
    drawLine(s, x2, y1, x2, y2, colour);
}

namespace {

// Vertical distances are scaled by 214/256 so that circles look round on a
// 4:3 picture of the 320 x 200 screen. Every distance given is a radius or a
// step of the trace, none of them negative, so the rounding is a plain shift.
constexpr long long aspect(long long t) {
    return static_cast<long long>((214 * static_cast<unsigned long long>(t) + 128) >> 8);
}

// The midpoint steps of a circle of radius r through one octant, from the
// top (0, r) until x meets y; `step` places the eight points of each.
template <class Step>
void midpointSteps(long long r, Step step) {
    long long x = 0, y = r, d = 1 - r;
    while (true) {
        step(x, y);
        if (x >= y) break;
        if (d >= 0) {
            d += 2 - 2 * y;
            --y;
        }
        d += 2 * x + 3;
        ++x;
    }
}

// The eight points of every step of a circle; with `pair`, each point and
// the one to its right (the same circle one column over). Off-screen points
// are skipped.
template <bool pair>
void traceCircle(Screen& s, long long cx, long long cy, long long r, std::uint8_t colour) {
    std::uint8_t* const px = s.pixels.data();
    // The points come in pairs on one row: the row is checked once, then
    // each point against the sides.
    auto row = [&](long long y, long long left, long long right) {
        if (static_cast<unsigned long long>(y) >= static_cast<unsigned long long>(kScreenHeight)) return;
        std::uint8_t* const line = px + y * kScreenWidth;
        auto plot = [&](long long x) {
            if (static_cast<unsigned long long>(x) < static_cast<unsigned long long>(kScreenWidth)) line[x] = colour;
        };
        plot(left);
        if (pair) plot(left + 1);
        plot(right);
        if (pair) plot(right + 1);
    };
    midpointSteps(r, [&](long long x, long long y) {
        const long long ay = aspect(y), ax = aspect(x);
        row(cy + ay, cx + x, cx - x);
        row(cy - ay, cx + x, cx - x);
        row(cy + ax, cx + y, cx - y);
        row(cy - ax, cx + y, cx - y);
    });
}

// The same points for a circle wholly on the screen, found from the centre
// pixel: four rows a step, each point (and its right neighbour, stored with
// it) at a fixed distance from the centre.
template <bool pair>
void traceWholeCircle(Screen& s, int cx, int cy, int r, std::uint8_t colour) {
    std::uint8_t* const centre = s.pixels.data() + cy * kScreenWidth + cx;
    const auto twice = static_cast<std::uint16_t>(colour * 0x0101u);
    auto put = [&](std::ptrdiff_t at) {
        if (pair)
            std::memcpy(centre + at, &twice, 2);
        else
            centre[at] = colour;
    };
    midpointSteps(r, [&](long long sx, long long sy) {
        const auto x = static_cast<std::ptrdiff_t>(sx), y = static_cast<std::ptrdiff_t>(sy);
        const std::ptrdiff_t ay = static_cast<std::ptrdiff_t>(aspect(sy)) * kScreenWidth;
        const std::ptrdiff_t ax = static_cast<std::ptrdiff_t>(aspect(sx)) * kScreenWidth;
        put(ay + x);
        put(ay - x);
        put(-ay + x);
        put(-ay - x);
        put(ax + y);
        put(ax - y);
        put(-ax + y);
        put(-ax - y);
    });
}

template <bool pair>
void circle(Screen& s, int cx, int cy, float radius, int colour) {
    int r = roundHalfEven(radius);
    if (r < 0) return;
    const auto c = static_cast<std::uint8_t>(colour);
    const long long x = cx, y = cy, ar = aspect(r);
    if (x - r >= 0 && x + r + (pair ? 1 : 0) < kScreenWidth && y - ar >= 0 && y + ar < kScreenHeight)
        traceWholeCircle<pair>(s, cx, cy, r, c);
    else
        traceCircle<pair>(s, x, y, r, c);
    ++s.version;
}

}  // namespace

void drawCircle(Screen& s, int cx, int cy, float radius, int colour) { circle<false>(s, cx, cy, radius, colour); }

void drawCirclePair(Screen& s, int cx, int cy, float radius, int colour) { circle<true>(s, cx, cy, radius, colour); }

namespace {

// Eight pixels of a row at once, for the flood fill's long runs.
class RowWords {
public:
    explicit RowWords(int borderColour)
        : any_(borderColour >= 0 && borderColour <= 255), border_(kOnes * static_cast<std::uint8_t>(borderColour)) {}

    static std::uint64_t load(const std::uint8_t* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    // Some of the eight pixels are border (a colour outside 0..255 never is).
    bool someBorder(std::uint64_t v) const {
        const std::uint64_t x = v ^ border_;
        return any_ && ((x - kOnes) & ~x & kHigh) != 0;
    }
    bool allBorder(std::uint64_t v) const { return any_ && v == border_; }

private:
    static constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    bool any_;
    std::uint64_t border_;
};

}  // namespace

void floodFill(Screen& s, int x, int y, int paintColour, int borderColour) {
    if (readPixel(s, x, y) < 0 || readPixel(s, x, y) == borderColour) return;
    const auto paint = static_cast<std::uint8_t>(paintColour);
    const std::uint64_t paintWord = 0x0101010101010101ull * paint;
    const RowWords words(borderColour);
    std::uint8_t* const px = s.pixels.data();
    struct Seed {
        int x, y;
        bool first;
    };
    std::vector<Seed> stack;
    stack.reserve(64);
    stack.push_back({x, y, true});
    while (!stack.empty()) {
        Seed seed = stack.back();
        stack.pop_back();
        std::uint8_t* row = px + seed.y * kScreenWidth;
        if (row[seed.x] == borderColour) continue;
        // The run of pixels that are not border, eight at a time while no
        // border is among them.
        int left = seed.x, right = seed.x;
        while (left >= 8 && !words.someBorder(RowWords::load(row + left - 8))) left -= 8;
        while (left > 0 && row[left - 1] != borderColour) --left;
        while (right + 8 < kScreenWidth && !words.someBorder(RowWords::load(row + right + 1))) right += 8;
        while (right < kScreenWidth - 1 && row[right + 1] != borderColour) ++right;
        // A run painted already is left alone, unless it is where the fill began.
        if (!seed.first) {
            int i = left;
            while (i + 8 <= right + 1 && RowWords::load(row + i) == paintWord) i += 8;
            while (i <= right && row[i] == paint) ++i;
            if (i > right) continue;
        }
        std::memset(row + left, paint, static_cast<std::size_t>(right - left + 1));
        // A seed at the start of every run of open pixels above and below.
        for (int ny : {seed.y - 1, seed.y + 1}) {
            if (ny < 0 || ny >= kScreenHeight) continue;
            const std::uint8_t* next = px + ny * kScreenWidth;
            bool inRun = false;
            for (int i = left; i <= right;) {
                if (i + 8 <= right + 1) {
                    // Eight pixels that neither start nor end a run.
                    const std::uint64_t v = RowWords::load(next + i);
                    if (inRun ? !words.someBorder(v) : words.allBorder(v)) {
                        i += 8;
                        continue;
                    }
                }
                bool open = next[i] != borderColour;
                if (open && !inRun) stack.push_back({i, ny, false});
                inRun = open;
                ++i;
            }
        }
    }
    ++s.version;
}

}  // namespace vorx
