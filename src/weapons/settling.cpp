#include "core/draw.h"
#include "core/services.h"
#include "core/tank_picture.h"
#include "weapons/weapons.h"

namespace vorx {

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
    // operations for each would take most of a simulated match's time.
    for (int c = x - radius - 1; c <= x + radius + 2; ++c) {
        if (c < 0 || c >= kScreenWidth) continue;  // off the screen every pixel reads -1: nothing moves
        std::uint8_t* column = scr.pixels.data() + c;
        auto at = [&](int row) -> std::uint8_t& { return column[static_cast<std::ptrdiff_t>(row) * kScreenWidth]; };
        int free = kScreenHeight - 1;
        for (int r = kScreenHeight - 1; r >= 0; --r) {
            std::uint8_t p = at(r);
            if (p != 0) at(free--) = p;
        }
        // Rows free .. 0 become sky, as a line drawn up the column in colour 0.
        for (int r = free; r >= 0; --r) at(r) = 0;
    }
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
            if (readPixel(g.screen, tank.x, tank.y + 1) == 0) {
                tank.y = clamp16(tank.y + 1);
                ++fallen;
            }
            drawTank(g, t, TankView::Drawn);
            delay(g, 1);
        } while (readPixel(g.screen, tank.x, tank.y + 1) == 0);
        // Every call counts its own fall: two falls of 3 rows cost 1 + 1.
        const int health = tank.health - fallen / 2;
        tank.health = clamp16(health < 0 ? 0 : health);
    }
}

}  // namespace vorx
