#include <algorithm>
#include <array>
#include <cstring>

#include "core/draw.h"
#include "core/services.h"
#include "core/tank_picture.h"
#include "weapons/weapons.h"

namespace vorx {

namespace {

// The packed tests below take any byte that is not 0 for solid ground.
static_assert(kSky == 0, "the settling reads sky as the byte 0");

constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// The top bit of every byte of v that is not 0.
constexpr std::uint64_t solidBytes(std::uint64_t v) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return (((v & kLow7) + kLow7) | v) & kHigh;
}

std::uint64_t load8(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Columns first..last (on the screen) collapse. Most columns of a band have
// no gap and stay as they are: one pass down the rows (along the memory,
// sixteen columns at a time in two 64-bit words) finds the columns with sky
// below ground, and only those are packed.
void settleColumns(Screen& scr, int first, int last) {
    constexpr int kStrip = 16;
    const int strips = (last - first + kStrip) / kStrip;
    // The strips may reach past the band (never past the screen's right
    // edge); what they find there is not used.
    const int start = std::min(first, kScreenWidth - kStrip * strips);
    const std::uint8_t* const band = scr.pixels.data() + start;
    // Rows of sky across the whole band come first and hold no gap.
    int sky = 0;
    for (; sky < kScreenHeight; ++sky) {
        std::uint64_t any = 0;
        for (int i = 0; i < 2 * strips; ++i) any |= load8(band + sky * kScreenWidth + 8 * i);
        if (any != 0) break;
    }
    std::array<std::uint64_t, kScreenWidth / 8> gaps{};
    // For each strip: where its sky ends, and the lowest row with sky below
    // ground in some column of it (every row further down is solid in every
    // column of the strip that has a gap).
    std::array<int, kScreenWidth / kStrip> skyRows{}, lowestGap{};
    for (int w = 0; w < strips; ++w) {
        const std::uint8_t* strip = band + kStrip * w;
        auto load = [&](int r, int half) { return load8(strip + r * kScreenWidth + 8 * half); };
        int r = sky;
        while (r < kScreenHeight && (load(r, 0) | load(r, 1)) == 0) ++r;
        skyRows[static_cast<std::size_t>(w)] = r;
        // Rows solid across the strip hold no sky, so no gap: below the
        // ground they are most of the band, and the search stops above them.
        int bottom = kScreenHeight - 1;
        while (bottom > r && (solidBytes(load(bottom, 0)) & solidBytes(load(bottom, 1))) == kHigh) --bottom;
        std::uint64_t ground0 = 0, ground1 = 0, gap0 = 0, gap1 = 0;
        int lowest = r;
        for (; r <= bottom; ++r) {
            const std::uint64_t solid0 = solidBytes(load(r, 0)), solid1 = solidBytes(load(r, 1));
            const std::uint64_t open0 = ground0 & ~solid0, open1 = ground1 & ~solid1;
            lowest = (open0 | open1) != 0 ? r : lowest;
            gap0 |= open0;
            gap1 |= open1;
            ground0 |= solid0;
            ground1 |= solid1;
        }
        gaps[static_cast<std::size_t>(2 * w)] = gap0;
        gaps[static_cast<std::size_t>(2 * w + 1)] = gap1;
        lowestGap[static_cast<std::size_t>(w)] = lowest;
    }
    std::array<std::uint8_t, 8 * (kScreenWidth / 8)> gap{};
    std::memcpy(gap.data(), gaps.data(), sizeof gaps);
    for (int c = first; c <= last; ++c) {
        if (!gap[static_cast<std::size_t>(c - start)]) continue;
        std::uint8_t* column = scr.pixels.data() + c;
        auto at = [&](int row) -> std::uint8_t& { return column[static_cast<std::ptrdiff_t>(row) * kScreenWidth]; };
        // Above the highest solid pixel is sky, and the ground below the
        // lowest gap stays where it is: only the rows between move.
        const auto strip = static_cast<std::size_t>((c - start) / kStrip);
        int top = skyRows[strip];
        while (at(top) == kSky) ++top;
        int free = lowestGap[strip];
        while (at(free) != kSky) --free;
        for (int r = free - 1; r >= top; --r) {
            const std::uint8_t p = at(r);
            if (p != kSky) at(free--) = p;
        }
        // Rows free .. top become sky, as a line drawn up the column in
        // the sky's colour.
        for (int r = free; r >= top; --r) at(r) = kSky;
    }
}

}  // namespace

// Every column of the band around the blast collapses: its material drops
// straight down, keeping its order, until the column has no gaps. The band
// is one column wider on the right than on the left.
void settleTerrain(Game& g, int x) {
    GameState& s = g.state;
    Screen& scr = g.screen;
    int radius = s.weapon().radius;
    for (int t = 1; t <= s.settings.tankCount; ++t) drawTank(g, t, TankView::Erased);
    // The columns are packed on the pixels themselves: this runs after every
    // shot, over 200 rows of every column of the band, and calling the pixel
    // operations for each would take most of a simulated match's time. Off
    // the screen every pixel reads -1: nothing moves there.
    const int first = std::max(x - radius - 1, 0), last = std::min(x + radius + 2, kScreenWidth - 1);
    if (first <= last) settleColumns(scr, first, last);
    ++scr.version;
    for (int t = 1; t <= s.settings.tankCount; ++t) drawTank(g, t, TankView::Drawn);
}

// Each living tank in turn falls one pixel per step until the pixel under the
// centre of its track is solid, and loses health for the height fallen.
void dropTanks(Game& g) {
    GameState& s = g.state;
    for (int t = 1; t <= s.settings.tankCount; ++t) {
        Tank& tank = s.tanks[static_cast<std::size_t>(t)];
        // Wrecks, and tanks a blast has just brought to 0 or less, stay
        // where they are and keep their health.
        if (tank.health <= 0) continue;
        int fallen = 0;
        do {
            drawTank(g, t, TankView::Erased);
            if (readPixel(g.screen, tank.x, tank.y + 1) == kSky) {
                tank.y = clamp16(tank.y + 1);
                ++fallen;
            }
            drawTank(g, t, TankView::Drawn);
            delay(g, 1);
        } while (readPixel(g.screen, tank.x, tank.y + 1) == kSky);
        // Every call counts its own fall: two falls of 3 rows cost 1 + 1.
        const int health = tank.health - fallen / 2;
        tank.health = clamp16(health < 0 ? 0 : health);
    }
}

}  // namespace vorx
