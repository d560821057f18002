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

// Each step the projectile reaches a new position in the sky, on the ground,
// or outside the screen.
enum : int { Flying = 0, Lost = -1, AtRest = 1 };

struct Launch {
    float angleRadians = 0.0f;
    float speedX = 0.0f;  // power units; the position moves by speedX / 8 per step
    float speedY = 0.0f;  // power units, positive upward; fixed during a flight
};

Launch aim(const GameState& s) {
    Launch l;
    l.angleRadians = single(s.aimAngle * static_cast<double>(kPi) / 180.0);
    l.speedX = single(s.aimPower * std::cos(static_cast<double>(l.angleRadians)));
    l.speedY = single(s.aimPower * std::sin(static_cast<double>(l.angleRadians)));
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
    if (px < tx - 3) shooter.aiLastResult = 1;
    if (px > tx + 3) shooter.aiLastResult = 2;
    if (tx - 3 < px && px < tx + 3) shooter.aiLastResult = 3;
}

}  // namespace

// The whole firing sequence of one turn: every shot of the weapon flown step
// by step across the screen, where the pixels themselves are the terrain, and
// what its end point does to the ground and the tanks.
void fireWeapon(Game& g) {
    GameState& s = g.state;
    Screen& scr = g.screen;
    const WeaponSpec& w = s.weapon();
    const int shooter = s.currentTank;

    s.shotsLeft = w.shots;
    Launch l = aim(s);
    // One row above the turret, the tank's burial test pixel.
    float launchX = static_cast<float>(s.current().x);
    float launchY = static_cast<float>(s.current().y - 4);

    do {
        int stopState = Flying;
        int stepCount = 0;
        float posX = launchX;
        float posY = launchY;
        // The Triplegun aims anew before each of its shots, with the angle
        // that drifted after the shot before.
        if (w.kind == WeaponKind::Triplegun) l = aim(s);
        int hitsLeft = w.groundHits;
        ++g.tally.shots;
        setColour(scr, s.tanks[static_cast<std::size_t>(shooter)].colour + 8);

        while (stopState == Flying) {
            float prevX = posX;
            float prevY = posY;
            posX = single(static_cast<double>(posX) + l.speedX / 8.0);
            // Gravity is the step counter: no fall on the first step, a
            // quarter pixel more on every step after it.
            posY = single(static_cast<double>(posY) - l.speedY / 8.0 + stepCount / 4.0);

            // The border; whatever the projectile overshot by is dropped.
            switch (static_cast<BorderMode>(s.roundBorder)) {
            case BorderMode::Normal:
                if (posX < 0.0f || posX > 319.0f) stopState = Lost;
                break;
            case BorderMode::Bounce:
                if (posX < 0.0f) {
                    l.speedX = -l.speedX;
                    posX = 1.0f;
                    prevX = 0.0f;
                }
                if (posX > 319.0f) {
                    l.speedX = -l.speedX;
                    posX = 318.0f;
                    prevX = 319.0f;
                }
                break;
            case BorderMode::Worldwide:
                if (posX < 0.0f) {
                    posX = 318.0f;
                    prevX = 319.0f;
                }
                if (posX > 319.0f) {
                    posX = 1.0f;
                    prevX = 0.0f;
                }
                break;
            default:
                break;
            }

            // Contact with anything that is not sky, tested only on the
            // screen: above the top the projectile flies on unseen. The pixel
            // is the nearest one, so 319.5 reads column 320, which is solid.
            if (posX >= 0.0f && posX < 320.0f && posY >= 0.0f && posY < 200.0f) {
                if (readPixel(scr, posX, posY) != 0) --hitsLeft;
            }
            if (hitsLeft == 0) stopState = AtRest;
            if (posY > 199.0f) {
                stopState = AtRest;
                posY = 199.0f;
            }

            // The trail, shown for a moment and erased to sky: a projectile
            // that travels on inside the ground bores a tunnel this way.
            int x1 = toPixel(prevX), y1 = toPixel(prevY), x2 = toPixel(posX), y2 = toPixel(posY);
            drawLine(scr, x1, y1, x2, y2);
            delay(g, 2.0f);
            drawLine(scr, x1, y1, x2, y2, 0);

            ++stepCount;
            l.speedX = single(static_cast<double>(l.speedX) + s.wind / 10.0);

            // A homing projectile over a living enemy loses its sideways
            // speed and drops straight onto it.
            if (w.homing == 1) {
                for (int t = 1; t <= s.settings.tankCount; ++t) {
                    const Tank& tank = s.tanks[static_cast<std::size_t>(t)];
                    if (tank.dead != 0 || t == shooter) continue;
                    if (tank.x - 3 < posX && posX < tank.x + 3) l.speedX = 0.0f;
                }
            }
        }

        recordForComputer(s, posX);
        const int endX = floorToInt(posX);
        const int endY = floorToInt(posY);
        if (stopState > 0 && w.explodes == 1) explode(g, endX, endY);
        // A tower rises even where a lost shot left the screen.
        if (w.kind == WeaponKind::Tower) buildTower(g, endX, endY);
        dropTanks(g);
        if (w.kind != WeaponKind::NoCollapse) settleTerrain(g, endX);
        dropTanks(g);
        checkDeaths(g);
        s.shotsLeft = clamp16(s.shotsLeft - 1);

        // The aim drifts by -8..8 degrees after every shot; only the
        // Triplegun uses the new angle.
        s.aimAngle = round16(s.aimAngle + static_cast<double>(randomUnit(g)) * 16.0 - 8.0);

        // The Jumping Jack hops on from where it came to rest, climbing again
        // with the upward speed of the first hop, sideways as it was at rest.
        if (w.kind == WeaponKind::JumpingJack) {
            launchX = posX;
            launchY = posY;
            l.speedY = std::fabs(l.speedY);
        }
    } while (s.shotsLeft > 0);
}

}  // namespace vorx
