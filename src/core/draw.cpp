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

// The pixels of a line whose end points both lie on the screen. Along the
// longer axis every pixel is set; the other coordinate of step k is
// (4 * short * k + 3 * long) / (4 * long). The quotient is taken by a
// multiplication, so no pixel waits for the one before: the trail of a
// flight is two short lines every step.
void plotLine(Screen& s, int x1, int y1, int x2, int y2, std::uint8_t colour) {
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = x2 - x1;
    const int ady = std::abs(y2 - y1);
    const int rowStep = y2 >= y1 ? kScreenWidth : -kScreenWidth;
    std::uint8_t* const start = &s.pixels[static_cast<std::size_t>(y1 * kScreenWidth + x1)];
    int longSide = dx, shortSide = ady, longStep = 1, shortStep = rowStep;
    if (dx <= ady) {
        longSide = ady, shortSide = dx, longStep = rowStep, shortStep = 1;
    }
    if (shortSide == 0) {
        for (int k = 0; k <= longSide; ++k) start[k * longStep] = colour;
    } else {
        const std::uint64_t inverse = kQuarterInverse[static_cast<std::size_t>(longSide)];
        const auto first = static_cast<std::uint64_t>(3 * longSide), add = static_cast<std::uint64_t>(4 * shortSide);
        for (int k = 0; k <= longSide; ++k) {
            const auto q = static_cast<int>(((first + add * static_cast<std::uint64_t>(k)) * inverse) >> kInverseShift);
            start[k * longStep + q * shortStep] = colour;
        }
    }
    ++s.version;
}

}  // namespace

void drawLine(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    if (colour == kCurrentColour) colour = s.colour;
    auto c = static_cast<std::uint8_t>(colour);
    bool inside = x1 >= 0 && x1 <= kMaxX && x2 >= 0 && x2 <= kMaxX && y1 >= 0 && y1 <= kMaxY && y2 >= 0 &&
                  y2 <= kMaxY;
    if (inside) {
        plotLine(s, x1, y1, x2, y2, c);
        return;
    }
    double fx1 = x1, fy1 = y1, fx2 = x2, fy2 = y2;
    if (!clipLine(fx1, fy1, fx2, fy2)) return;
    auto snap = [](double v, double hi) { return static_cast<int>(std::clamp(std::nearbyint(v), 0.0, hi)); };
    plotLine(s, snap(fx1, kMaxX), snap(fy1, kMaxY), snap(fx2, kMaxX), snap(fy2, kMaxY), c);
}

void drawBox(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    drawLine(s, x1, y1, x2, y1, colour);
    drawLine(s, x1, y2, x2, y2, colour);
    drawLine(s, x1, y1, x1, y2, colour);
    drawLine(s, x2, y1, x2, y2, colour);
}

namespace {

// Vertical distances are scaled by 214/256 so that circles look round on a
// 4:3 picture of the 320 x 200 screen.
constexpr long long aspect(long long t) { return (214 * t + 128) / 256; }

// The eight points of every step of a circle; with `pair`, each point and
// the one to its right (the same circle one column over). Off-screen points
// are skipped, unless `clip` is false and the whole of it is on the screen.
template <bool clip, bool pair>
void traceCircle(Screen& s, long long cx, long long cy, long long r, std::uint8_t colour) {
    std::uint8_t* const px = s.pixels.data();
    auto plot = [&](long long x, long long y) {
        if (!clip || (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight)) px[y * kScreenWidth + x] = colour;
    };
    auto put = [&](long long x, long long y) {
        plot(x, y);
        if (pair) plot(x + 1, y);
    };
    long long x = 0, y = r, d = 1 - r;
    while (true) {
        const long long ay = aspect(y), ax = aspect(x);
        put(cx + x, cy + ay);
        put(cx - x, cy + ay);
        put(cx + x, cy - ay);
        put(cx - x, cy - ay);
        put(cx + y, cy + ax);
        put(cx - y, cy + ax);
        put(cx + y, cy - ax);
        put(cx - y, cy - ax);
        if (x >= y) break;
        if (d >= 0) {
            d += 2 - 2 * y;
            --y;
        }
        d += 2 * x + 3;
        ++x;
    }
}

template <bool pair>
void circle(Screen& s, int cx, int cy, float radius, int colour) {
    int r = roundHalfEven(radius);
    if (r < 0) return;
    const auto c = static_cast<std::uint8_t>(colour);
    const long long x = cx, y = cy, ar = aspect(r);
    if (x - r >= 0 && x + r + (pair ? 1 : 0) < kScreenWidth && y - ar >= 0 && y + ar < kScreenHeight)
        traceCircle<false, pair>(s, x, y, r, c);
    else
        traceCircle<true, pair>(s, x, y, r, c);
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
