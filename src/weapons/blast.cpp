#include <algorithm>

#include "core/draw.h"
#include "core/services.h"
#include "weapons/weapons.h"

namespace vorx {

namespace {

constexpr int kNotSensed = -1;

}  // namespace

// The blast grows ring by ring from the centre. Each ring flashes white and
// then clears the ground to sky, or for a dirt bomb paints it with dirt; a
// second ring one column to the right closes the gaps between neighbouring
// circles. A tank is hit at the first ring after which the centre of its
// body reads sky: that is the only hit test there is.
void explode(Game& g, int x, int y) {
    GameState& s = g.state;
    Screen& scr = g.screen;
    const WeaponSpec& w = s.weapon();
    const int ringColour = w.amount < 0 ? kDirt : kSky;
    const int tanks = s.settings.tankCount;

    for (int t = 1; t <= tanks; ++t) s.tanks[static_cast<std::size_t>(t)].hitStep = kNotSensed;
    for (int r = 1; r <= w.radius; ++r) {
        const auto radius = static_cast<float>(r);
        drawCircle(scr, x, y, radius, kWhite);
        delay(g, 2.0f);
        drawCirclePair(scr, x, y, radius, ringColour);
        // Wrecks are sensed as well: a wreck that is struck again sinks
        // further below zero.
        for (int t = 1; t <= tanks; ++t) {
            Tank& tank = s.tanks[static_cast<std::size_t>(t)];
            if (tank.hitStep == kNotSensed && readPixel(scr, tank.x, tank.y - 2) == kSky) tank.hitStep = clamp16(r);
        }
    }
    applyBlastDamage(g);
}

// Health lost falls off linearly with the ring at which the tank was hit,
// to nothing at the blast radius. Negative damage (dirt) gives health back,
// but never to a tank that is already destroyed: a wreck must stay a wreck,
// or it would be drawn again, fall, and win rounds.
void applyBlastDamage(Game& g) {
    GameState& s = g.state;
    const WeaponSpec& w = s.weapon();
    if (w.radius == 0) return;  // no rings, so no tank can have been hit
    for (int t = 1; t <= s.settings.tankCount; ++t) {
        Tank& tank = s.tanks[static_cast<std::size_t>(t)];
        if (tank.hitStep == kNotSensed) continue;
        const float loss =
            single(w.amount * (1.0 - static_cast<double>(tank.hitStep) / w.radius) * s.damageFactor);
        // clamp16 keeps a health that would drop below -32768 at -32768.
        int health = clamp16(floorToInt(tank.health - static_cast<double>(loss) / 10.0));
        const bool destroyed = tank.dead != kAlive || tank.health <= 0;
        if (destroyed) health = std::min(health, 0);
        tank.health = static_cast<std::int16_t>(health);
    }
}

// The Tower of Power: a column of dirt from the foot upward, three pixels
// wide at the foot and widening by 0.2 pixels to each side per row, at most
// 81 rows high and never above row 40.
void buildTower(Game& g, int x, int y) {
    Screen& scr = g.screen;
    float halfWidth = 1.0f;
    const int top = static_cast<int>(std::max(static_cast<long long>(y) - 80, 40LL));
    for (int row = y; row >= top; --row) {
        const float left = single(x - static_cast<double>(halfWidth));
        const float right = single(x + static_cast<double>(halfWidth));
        drawLine(scr, toPixel(left), row, toPixel(right), row, kDirt);
        delay(g, 1.0f);
        halfWidth = single(static_cast<double>(halfWidth) + static_cast<double>(0.2f));
    }
}

}  // namespace vorx
