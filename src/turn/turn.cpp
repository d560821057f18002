#include "turn/turn.h"

#include <string>

#include "core/colours.h"
#include "core/draw.h"
#include "core/keys.h"
#include "weapons/weapons.h"

namespace vorx {

// One row per tank at the top right: the name right-aligned against the
// health column, " RIP" in the tank's colour once it is destroyed, and a "*"
// in the brighter shade two columns left of the name of the tank whose turn
// it is.
void drawStatusPanel(Game& g) {
    GameState& s = g.state;
    Screen& scr = g.screen;
    for (int i = 1; i <= s.settings.tankCount; ++i) {
        const Tank& tank = s.tanks[static_cast<std::size_t>(i)];
        const int nameLength = static_cast<int>(tank.name.size());
        setColour(scr, kWhite);
        locate(scr, i, 37);
        if (tank.dead == kAlive) {
            printText(scr, numberText(tank.health), true);
        } else {
            setColour(scr, tank.colour);
            printText(scr, " RIP", true);
        }
        setColour(scr, tank.colour);
        locate(scr, i, 37 - nameLength);
        printText(scr, tank.name, true);
        setColour(scr, brightShade(tank.colour));
        if (i == s.currentTank) {
            locate(scr, i, 35 - nameLength);
            printText(scr, "*", true);
        }
    }
}

// A small frame at the top centre with a needle from its middle, three
// pixels per unit of wind, pointing the way the wind blows.
void drawWindGauge(Game& g) {
    Screen& scr = g.screen;
    drawBox(scr, 128, 0, 192, 4, kGaugeFrame);
    drawLine(scr, 160, 2, 160 + 3 * g.state.wind, 2, kGaugeNeedle);
}

// The last pixel row of the top band, text rows 1..4.
constexpr int kTopBandBottom = 31;

// One turn of the current tank. The top band (pixel rows 0..31) holds the
// panel and the weapon line while aiming and is wiped before and after the
// shot or action. Escape on the weapon line leaves everything on screen and
// returns at once; the match loop ends the match on it.
void playTurn(Game& g) {
    GameState& s = g.state;
    drawStatusPanel(g);
    if (s.settings.windOn == kOn) drawWindGauge(g);
    if (s.currentTank <= s.settings.humanCount) {
        chooseWeapon(g);
        if (keyIs(s, kEscape)) return;
    } else {
        computerAim(g);
    }
    fillBox(g.screen, 0, 0, kScreenRight, kTopBandBottom, kSky);
    if (s.weapon().delivery == Delivery::Launched) {
        fireWeapon(g);
    } else {
        useUtility(g);
    }
    fillBox(g.screen, 0, 0, kScreenRight, kTopBandBottom, kSky);
}

}  // namespace vorx
