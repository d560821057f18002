#include "core/colours.h"
#include "core/draw.h"
#include "core/keys.h"
#include "core/services.h"
#include "core/tank_picture.h"
#include "turn/turn.h"
#include "weapons/weapons.h"

namespace vorx {

namespace {

// A wedge above the tank is blasted clear, one row per delay unit from just
// above the turret up to the top of the screen, each row flashing white
// before it turns to sky. The tank's own four rows are left alone, so it
// keeps its ground.
void removeDirt(Game& g, int tank) {
    const Tank& t = g.state.tanks[static_cast<std::size_t>(tank)];
    const int x = t.x;
    const int y = t.y;
    for (int a = 4; a <= y; ++a) {
        drawLine(g.screen, x - a, y - a, x + a, y - a, kWhite);
        delay(g, 1);
        drawLine(g.screen, x - a, y - a, x + a, y - a, kSky);
    }
}

void work(Game& g, int tank) {
    Tank& t = g.state.tanks[static_cast<std::size_t>(tank)];
    setColour(g.screen, brightShade(t.colour));
    printCentred(g.screen, "Working in a coalmine...", 2);
    waitKey(g, tank);
    addCash(t, g.state.weapon().amount);
    clearTextRow(g.screen, 2);
}

}  // namespace

// The actions bought instead of a shot. Whatever the action did to the
// ground, tanks without support fall afterwards and the destroyed are
// counted; the terrain itself is not settled.
void useUtility(Game& g) {
    GameState& s = g.state;
    const int tank = s.currentTank;
    switch (s.weapon().kind) {
        case WeaponKind::DirtRemover:
            removeDirt(g, tank);
            break;
        case WeaponKind::Volcano:
            raiseVolcano(g, tank);
            break;
        case WeaponKind::MoveTank:
            moveTank(g, tank);
            break;
        case WeaponKind::Medikit:
            // No upper limit but the field's own: health may pass startHealth.
            addHealth(s.current(), s.weapon().amount);
            break;
        case WeaponKind::Work:
            work(g, tank);
            break;
        default:
            break;
    }
    dropTanks(g);
    checkDeaths(g);
}

// The person slides the tank one pixel per Left or Right key along level
// ground; only Enter ends it. A step needs sky where the track's end will be,
// a centre column within 3..316, and ground under the new centre, so the
// tank neither climbs a one-pixel rise nor steps out over a drop.
void moveTank(Game& g, int tank) {
    Tank& t = g.state.tanks[static_cast<std::size_t>(tank)];
    do {
        waitKey(g, tank);
        drawTank(g, tank, TankView::Erased);
        int nx = t.x;
        if (keyIs(g.state, arrow::Left) && readPixel(g.screen, t.x - 3, t.y) == kSky) nx = t.x - 1;
        if (keyIs(g.state, arrow::Right) && readPixel(g.screen, nx + 3, t.y) == kSky) nx = t.x + 1;
        if (nx < 3 || nx > kScreenRight - 3) nx = t.x;
        if (readPixel(g.screen, nx, t.y + 1) != kSky) t.x = clamp16(nx);
        drawTank(g, tank, TankView::Drawn);
    } while (!keyIs(g.state, kEnter));
}

// Fills the ground below the tank's track with the colour of the bottom row
// under it, then grows a cone on the track row that lifts the tank, its apex
// rising one row per step until 41 steps have run or the apex has passed
// above row 40. The lines paint over the tank's picture and over any tank in
// the way; the fall that follows draws them again.
void raiseVolcano(Game& g, int tank) {
    Tank& t = g.state.tanks[static_cast<std::size_t>(tank)];
    Screen& scr = g.screen;
    const int x = t.x;
    const int y = t.y;
    const int fill = readPixel(scr, x, kScreenBottom);

    for (int i = -40; i <= 40; ++i) drawLine(scr, x, y + 1, x + i, kScreenBottom, fill);
    for (int j = kScreenBottom; j >= y + 1; --j) {
        drawLine(scr, x - 40, j, x, y + 1, fill);
        drawLine(scr, x + 40, j, x, y + 1, fill);
        delay(g, 1);
    }

    int rise = 41;
    for (int i = 0; i <= 40; ++i) {
        drawLine(scr, x, y - i, x + 40, y, fill);
        drawLine(scr, x, y - i, x - 40, y, fill);
        delay(g, 2);
        if (y - i < 40) {
            rise = i;
            break;
        }
    }
    t.y = clamp16(y - rise);
}

}  // namespace vorx
