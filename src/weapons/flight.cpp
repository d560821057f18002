#include <cmath>
#include <cstdlib>

#include "core/draw.h"
#include "core/services.h"
#include "weapons/weapons.h"

namespace vorx {

namespace {

// The game's pi is the single-precision 3.141592, not a closer value: shots
// at 90 degrees keep a tiny rightward speed because of it.
constexpr float kPi = 3.141592f;

// The screen's last column and row, where the borders and the bottom are.
constexpr float kRightEdge = kScreenRight;
constexpr float kBottomEdge = kScreenBottom;

// Each step the projectile reaches a new position in the sky, on the ground,
// or outside the screen.
enum : int { Flying = 0, Lost = -1, AtRest = 1 };

struct Launch {
    float speedX = 0.0f;  // power units; the position moves by speedX / 8 per step
    float speedY = 0.0f;  // power units, positive upward; fixed during a flight
    double windPerStep = 0.0;  // added to speedX every step; the wind holds still during a turn
};

Launch aim(const GameState& s) {
    Launch l;
    l.windPerStep = s.wind / 10.0;
    const AimTrig t = aimTrig(s.aimAngle);
    l.speedX = launchSpeed(s.aimPower, t.cos);
    l.speedY = launchSpeed(s.aimPower, t.sin);
    return l;
}

// The computer opponent learns where its shot came down relative to its
// target: left of it, right of it, or within 3 pixels. A shot exactly 3
// pixels away says nothing new and the old verdict stands.
void recordForComputer(GameState& s, float posX) {
    Tank& shooter = s.current();
    int target = shooter.aiTarget;
    if (target < 0 || target > kMaxTanks) target = 0;
    const int tx = s.tanks[static_cast<std::size_t>(target)].x;
    shooter.aiLastMiss = clamp16(std::llabs(static_cast<long long>(floorToInt(posX)) - tx));
    const double px = posX;
    if (px < tx - 3) shooter.aiLastResult = shot_result::LeftOfTarget;
    if (px > tx + 3) shooter.aiLastResult = shot_result::RightOfTarget;
    if (tx - 3 < px && px < tx + 3) shooter.aiLastResult = shot_result::OnTarget;
}

// A projectile on its way: where it is now, where it was a step ago, and how
// it stands.
struct Projectile {
    float x = 0.0f, y = 0.0f;
    // Where it is on the screen, rounded to the nearest pixel, and where it
    // was a step ago: the trail runs between the two.
    int pixelX = 0, pixelY = 0;
    int prevPixelX = 0, prevPixelY = 0;
    int state = Flying;
    int stepCount = 0;
    int hitsLeft = 0;  // ground contacts before it comes to rest
    LinePixels trail;  // the last step's trail, whose shape the next one most often has
};

// The border; whatever the projectile overshot by is dropped.
void meetBorder(BorderMode border, Projectile& p, Launch& l) {
    switch (border) {
    case BorderMode::Normal:
        if (p.x < 0.0f || p.x > kRightEdge) p.state = Lost;
        break;
    case BorderMode::Bounce:
        if (p.x < 0.0f) {
            l.speedX = -l.speedX;
            p.x = 1.0f;
            p.prevPixelX = 0;
        }
        if (p.x > kRightEdge) {
            l.speedX = -l.speedX;
            p.x = kRightEdge - 1.0f;
            p.prevPixelX = kScreenRight;
        }
        break;
    case BorderMode::Worldwide:
        if (p.x < 0.0f) {
            p.x = kRightEdge - 1.0f;
            p.prevPixelX = kScreenRight;
        }
        if (p.x > kRightEdge) {
            p.x = 1.0f;
            p.prevPixelX = 0;
        }
        break;
    default:
        break;
    }
}

// Contact with anything that is not sky, tested only on the screen: above
// the top the projectile flies on unseen. The pixel is the nearest one, so
// half a pixel past the last column reads the column beyond it, which is
// solid. Below the bottom row there is nowhere to go.
void meetGround(const Screen& scr, Projectile& p) {
    if (p.x >= 0.0f && p.x < static_cast<float>(kScreenWidth) && p.y >= 0.0f &&
        p.y < static_cast<float>(kScreenHeight)) {
        if (readPixel(scr, p.pixelX, p.pixelY) != kSky) --p.hitsLeft;
    }
    if (p.hitsLeft == 0) p.state = AtRest;
    if (p.y > kBottomEdge) {
        p.state = AtRest;
        p.y = kBottomEdge;
        p.pixelY = kScreenBottom;
    }
}

// The trail, shown for a moment and erased to sky: a projectile that travels
// on inside the ground bores a tunnel this way.
void showTrail(Game& g, Projectile& p) {
    LinePixels& trail = p.trail;
    traceLine(trail, p.prevPixelX, p.prevPixelY, p.pixelX, p.pixelY);
    paintLine(g.screen, trail);
    delay(g, 2.0f);
    paintLine(g.screen, trail, kSky);
}

// A homing projectile over a living enemy loses its sideways speed and
// drops straight onto it.
void homeIn(const GameState& s, int shooter, const Projectile& p, Launch& l) {
    for (int t = 1; t <= s.settings.tankCount; ++t) {
        const Tank& tank = s.tanks[static_cast<std::size_t>(t)];
        if (tank.dead != kAlive || t == shooter) continue;
        if (tank.x - 3 < p.x && p.x < tank.x + 3) l.speedX = 0.0f;
    }
}

// One step of the flight.
void step(Game& g, const WeaponSpec& w, int shooter, Projectile& p, Launch& l) {
    const GameState& s = g.state;
    p.prevPixelX = p.pixelX;
    p.prevPixelY = p.pixelY;
    p.x = single(static_cast<double>(p.x) + l.speedX / 8.0);
    // Gravity is the step counter: no fall on the first step, a quarter
    // pixel more on every step after it.
    p.y = single(static_cast<double>(p.y) - l.speedY / 8.0 + p.stepCount / 4.0);
    meetBorder(static_cast<BorderMode>(s.roundBorder), p, l);
    p.pixelX = toPixel(p.x);
    p.pixelY = toPixel(p.y);
    meetGround(g.screen, p);
    showTrail(g, p);
    ++p.stepCount;
    // The wind acts from the second step on.
    l.speedX = single(static_cast<double>(l.speedX) + l.windPerStep);
    if (w.homing == kOn) homeIn(s, shooter, p, l);
}

// One shot from the launch point until it comes to rest or is lost.
Projectile fly(Game& g, const WeaponSpec& w, float launchX, float launchY, Launch& l) {
    const int shooter = g.state.currentTank;
    Projectile p;
    p.x = launchX;
    p.y = launchY;
    p.pixelX = toPixel(launchX);
    p.pixelY = toPixel(launchY);
    p.hitsLeft = w.groundHits;
    ++g.tally.shots;
    setColour(g.screen, brightShade(g.state.tanks[static_cast<std::size_t>(shooter)].colour));
    while (p.state == Flying) step(g, w, shooter, p, l);
    return p;
}

// What the end point does: the blast, a tower, the ground settling around
// it, falling tanks and the destroyed counted.
void impact(Game& g, const WeaponSpec& w, const Projectile& p) {
    recordForComputer(g.state, p.x);
    const int endX = floorToInt(p.x);
    const int endY = floorToInt(p.y);
    if (p.state > 0 && w.explodes == kOn) explode(g, endX, endY);
    // A tower rises even where a lost shot left the screen.
    if (w.kind == WeaponKind::Tower) buildTower(g, endX, endY);
    dropTanks(g);
    if (w.kind != WeaponKind::ReallyBigNuke) settleTerrain(g, endX);
    dropTanks(g);
    checkDeaths(g);
}

}  // namespace

AimTrig aimTrig(std::int16_t angle) {
    const double radians = single(angle * static_cast<double>(kPi) / 180.0);
    return {std::cos(radians), std::sin(radians)};
}

// The whole firing sequence of one turn: every shot of the weapon flown step
// by step across the screen, where the pixels themselves are the terrain, and
// what its end point does to the ground and the tanks.
void fireWeapon(Game& g) {
    GameState& s = g.state;
    const WeaponSpec& w = s.weapon();

    s.shotsLeft = w.shots;
    Launch l = aim(s);
    // One row above the turret, the tank's burial test pixel.
    float launchX = static_cast<float>(s.current().x);
    float launchY = static_cast<float>(s.current().y - 4);

    do {
        // The Triplegun aims anew before each of its shots, with the angle
        // that drifted after the shot before.
        if (w.kind == WeaponKind::Triplegun) l = aim(s);
        const Projectile p = fly(g, w, launchX, launchY, l);
        impact(g, w, p);
        s.shotsLeft = clamp16(s.shotsLeft - 1);

        // The aim drifts by -8..8 degrees after every shot; only the
        // Triplegun uses the new angle.
        s.aimAngle = round16(s.aimAngle + static_cast<double>(randomUnit(g)) * 16.0 - 8.0);

        // The Jumping Jack hops on from where it came to rest, climbing again
        // with the upward speed of the first hop, sideways as it was at rest.
        if (w.kind == WeaponKind::JumpingJack) {
            launchX = p.x;
            launchY = p.y;
            l.speedY = std::fabs(l.speedY);
        }
    } while (s.shotsLeft > 0);
}

}  // namespace vorx
