#pragma once
// Small worlds for the flight, blast and settling tests: a flat ground drawn
// with fillBox, tanks put down by hand, and a host that notes what the
// screen shows at every delay (trails are erased right after their delay,
// blast flashes right after theirs, so that is the only moment to see them).

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/draw.h"
#include "core/game.h"
#include "core/tank_picture.h"
#include "host/script/headless_host.h"
#include "shell/shell.h"
#include "weapons/weapon_table.h"
#include "weapons/weapons.h"

namespace vorx::test {

inline constexpr int kGround = 9;        // light blue, no tank's trail colour
inline constexpr int kGroundTop = 150;   // first ground row of the flat fixture
inline constexpr int kStandRow = 149;    // a tank on the flat ground has y = 149
inline constexpr int kTrail1 = 2 + 8;    // tank 1's colour + 8
inline constexpr int kFlash = 15;

struct Pixel {
    int x, y;
    bool operator==(const Pixel&) const = default;
};

// One delay as the host saw it.
struct Frame {
    double units = 0;
    std::vector<Pixel> trail;  // pixels of the watched trail colour
    bool flash = false;        // a blast ring's white flash was showing
};

class RecordingHost : public HeadlessHost {
public:
    int trailColour = kTrail1;
    std::vector<Frame> frames;

    void waitDelay(double units, const Screen& screen) override {
        Frame f;
        f.units = units;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) {
                int c = screen.at(x, y);
                if (c == trailColour) f.trail.push_back({x, y});
                if (c == kFlash) f.flash = true;
            }
        frames.push_back(std::move(f));
        HeadlessHost::waitDelay(units, screen);
    }

    // The frames of flight steps (2 units, trail showing), in order.
    std::vector<Frame> trailFrames() const {
        std::vector<Frame> out;
        for (const Frame& f : frames)
            if (!f.trail.empty()) out.push_back(f);
        return out;
    }
    int flashFrames() const {
        int n = 0;
        for (const Frame& f : frames) n += f.flash ? 1 : 0;
        return n;
    }
};

struct PhysicsWorld {
    RecordingHost host;
    Game game{host};

    PhysicsWorld() {
        setStartValues(game.state);
        loadWeaponTable(game.state);
        openScreen(game.screen);
        game.random.lockSeed(1);
        GameState& s = game.state;
        s.settings.tankCount = 2;
        s.aliveCount = 2;
        s.currentTank = 1;
        s.wind = 0;
        s.roundBorder = static_cast<std::int16_t>(BorderMode::Normal);
        s.selectedWeapon = weaponRow("Baby Missile");
        for (int t = 1; t <= kMaxTanks; ++t) {
            Tank& tank = s.tanks[static_cast<std::size_t>(t)];
            tank.health = 0;
            tank.dead = 1;
            tank.x = -100;
            tank.y = -100;
        }
    }

    GameState& state() { return game.state; }
    Screen& screen() { return game.screen; }
    Tank& tank(int t) { return game.state.tanks[static_cast<std::size_t>(t)]; }
    int pixel(int x, int y) const { return readPixel(game.screen, x, y); }

    // Ground from row `top` down to the bottom of the screen, all across.
    void flatGround(int top = kGroundTop, int colour = kGround) { fillBox(game.screen, 0, top, 319, 199, colour); }

    // A living tank standing with its track on row y, drawn.
    void placeTank(int t, int x, int y = kStandRow, int health = 100) {
        Tank& tank = this->tank(t);
        tank.x = static_cast<std::int16_t>(x);
        tank.y = static_cast<std::int16_t>(y);
        tank.health = static_cast<std::int16_t>(health);
        tank.dead = 0;
        tank.hitStep = -1;
        drawTank(game, t, TankView::Drawn);
    }

    // A wreck: the picture of a tank left on the screen, health 0, dead.
    void placeWreck(int t, int x, int y = kStandRow) {
        placeTank(t, x, y, 1);
        tank(t).health = 0;
        tank(t).dead = 1;
    }

    void aim(int weapon, int angle, int power) {
        game.state.selectedWeapon = static_cast<std::int16_t>(weapon);
        game.state.aimAngle = static_cast<std::int16_t>(angle);
        game.state.aimPower = static_cast<std::int16_t>(power);
    }
    void border(BorderMode m) { game.state.roundBorder = static_cast<std::int16_t>(m); }

    // The field most flights start from: flat ground, the shooter (tank 1)
    // at column shooterX and tank 2 at targetX, both standing on it.
    void standOff(int shooterX, int targetX) {
        flatGround();
        placeTank(1, shooterX);
        placeTank(2, targetX);
    }
    // Fires the weapon at this angle and power, the aim held steady between
    // shots.
    void fireSteady(int weapon, int angle, int power) {
        aim(weapon, angle, power);
        steadyAim();
        fire();
    }

    // The aim drifts after every shot by round(r * 16 - 8): 0.5 keeps it.
    void steadyAim(int shots = 5) { game.random.queueValues(std::deque<float>(static_cast<std::size_t>(shots), 0.5f)); }

    void fire() {
        host.frames.clear();
        fireWeapon(game);
    }

    int count(int colour, int x1 = 0, int x2 = 319, int y1 = 0, int y2 = 199) const {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += pixel(x, y) == colour ? 1 : 0;
        return n;
    }
    // The highest non-sky row of a column, 200 when the column is empty.
    int columnTop(int x) const {
        for (int y = 0; y < kScreenHeight; ++y)
            if (pixel(x, y) != 0) return y;
        return kScreenHeight;
    }
};

inline std::pair<int, int> columnsOf(const std::vector<Pixel>& px) {
    int lo = 1000, hi = -1000;
    for (const Pixel& p : px) {
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x);
    }
    return {lo, hi};
}

inline bool contains(const std::vector<Pixel>& px, Pixel p) {
    for (const Pixel& q : px)
        if (q == p) return true;
    return false;
}

}  // namespace vorx::test
