#include <cmath>
#include <string>

#include "core/colours.h"
#include "core/keys.h"
#include "core/services.h"
#include "core/text_input.h"
#include "turn/turn.h"
#include "weapons/weapon_table.h"

namespace vorx {

namespace {

constexpr const char* kBlank14 = "              ";
constexpr const char* kBlank20 = "                    ";

// The weapon line: the row's name in the tank's bright colour on text row 2,
// and "cash : price" in its own colour on row 3, each over 20 blanks.
void drawWeaponLine(Game& g) {
    Screen& scr = g.screen;
    const Tank& t = g.state.current();
    const WeaponSpec& w = g.state.weapon();
    setColour(scr, brightShade(t.colour));
    locate(scr, 2, 1);
    printText(scr, kBlank20, true);
    locate(scr, 2, 1);
    printText(scr, w.name, true);
    setColour(scr, t.colour);
    locate(scr, 3, 1);
    printText(scr, kBlank20, true);
    locate(scr, 3, 1);
    printNumber(scr, t.cash, false);
    printText(scr, ":", false);
    printNumber(scr, w.price, true);
}

// Up steps forward and Down back through the table, wrapping round, and keep
// going in that direction over every row the tank cannot afford. The first
// and the last row (the Baby Missile, Work) cost nothing, so this stops
// within one round of the table; should cash ever be negative, the Baby
// Missile is taken after that one round.
void stepWeapon(GameState& s) {
    const Tank& t = s.current();
    for (int steps = 0;; ++steps) {
        int row = s.selectedWeapon;
        if (keyIs(s, arrow::Down)) --row;
        if (keyIs(s, arrow::Up)) ++row;
        if (row > kWeaponCount) row = 1;
        if (row < 1) row = kWeaponCount;
        s.selectedWeapon = clamp16(row);
        if (t.cash >= s.weapon().price) return;
        if (steps + 1 >= kWeaponCount) {
            s.selectedWeapon = weaponRow("Baby Missile");
            return;
        }
    }
}

// A typed number rounded to the nearest whole number, ties to even, if that
// lies in low..high. The range is checked on the real value, so a number too
// large for any integer is refused like any other and never reaches a field.
bool typedInRange(const std::string& text, double low, double high, std::int16_t& out) {
    double v = std::nearbyint(numberValue(text));
    if (!(v >= low && v <= high)) return false;
    out = static_cast<std::int16_t>(v);
    return true;
}

// One prompt on a blanked text row 1, asked again until the answer passes.
std::string askOnRowOne(Game& g, const char* prompt) {
    setColour(g.screen, kWhite);
    locate(g.screen, 1, 1);
    printText(g.screen, kBlank14, true);
    locate(g.screen, 1, 1);
    return inputLine(g, prompt, g.state.currentTank);
}

}  // namespace

// The person's weapon choice and aim. The line starts on the Baby Missile
// every turn; Enter buys the row shown, Escape abandons the turn with nothing
// paid. The Really Big Nuke has to be confirmed with Y. Launched weapons then
// take an angle and a power; the angle is mirrored for tanks in the right
// half, so that a small angle always fires towards the middle.
void chooseWeapon(Game& g) {
    GameState& s = g.state;
    Screen& scr = g.screen;
    Tank& t = s.current();

    setColour(scr, kWhite);
    locate(scr, 1, 1);
    printText(scr, "Select weapon", true);
    s.selectedWeapon = weaponRow("Baby Missile");

    while (true) {
        drawWeaponLine(g);
        waitKey(g, s.currentTank);
        if (keyIs(s, kEscape)) return;
        stepWeapon(s);
        if (keyIs(s, kEnter) && s.weapon().kind == WeaponKind::ReallyBigNuke) {
            locate(scr, 3, 1);
            printText(scr, kBlank20, true);
            locate(scr, 3, 1);
            setColour(scr, t.colour);
            printText(scr, "Are You Sure?", true);
            waitKey(g, s.currentTank);
            if (keyIs(s, 'y')) s.lastKey = std::string(1, kEnter);
        }
        if (keyIs(s, kEnter)) break;
    }

    WeaponSpec& w = s.weapon();
    if (w.kind == WeaponKind::XMissile) {
        // A fresh blast for every person who buys it; the computer fires
        // whatever was drawn last.
        w.radius = round16(static_cast<double>(randomUnit(g)) * 55.0 + 5.0);
        w.amount = round16(static_cast<double>(randomUnit(g)) * 55.0 + 5.0);
    }
    t.cash = clamp16(t.cash - w.price);
    if (w.delivery == Delivery::Action) return;

    while (true) {
        std::string text = askOnRowOne(g, "Angle: ");
        if (!text.empty() && typedInRange(text, -360.0, 360.0, s.aimAngle)) break;
    }
    if (t.x > 160) s.aimAngle = clamp16(180 - s.aimAngle);

    while (!typedInRange(askOnRowOne(g, "Power: "), 1.0, 100.0, s.aimPower)) {
    }
}

}  // namespace vorx
