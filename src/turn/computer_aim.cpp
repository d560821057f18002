#include "core/services.h"
#include "turn/turn.h"

namespace vorx {

namespace {

// Is there a living tank other than `self` to aim at? In a match there always
// is (turns are only played while two tanks live); the target draw relies on it.
bool hasLivingRival(const GameState& s, int self) {
    for (int t = 1; t <= s.settings.tankCount; ++t) {
        if (t != self && s.tanks[static_cast<std::size_t>(t)].dead == 0) return true;
    }
    return false;
}

// Could the tank buy any launched row at all? Row 1 costs nothing, so this
// only fails for negative cash, which the 16-bit clamping of every increase
// rules out; it keeps the random draw from running forever even so.
bool canBuyLaunched(const GameState& s, int cash) {
    for (int row = 1; row <= kWeaponCount; ++row) {
        const WeaponSpec& w = s.weapons[static_cast<std::size_t>(row)];
        if (cash >= w.price && w.fired == 1) return true;
    }
    return false;
}

}  // namespace

// The computer's turn. It keeps one target, opens on it with a random lob at
// power 40, then only corrects the power by a tenth of how far the last shot
// came down from the target, and once a shot lands within 3 pixels it repeats
// that shot with a randomly bought launched weapon. It reads no key and
// prints nothing; what it leaves in selectedWeapon, aimAngle and aimPower is
// fired by the turn.
void computerAim(Game& g) {
    GameState& s = g.state;
    const int c = s.currentTank;
    Tank& me = s.current();

    // Start from the last shot.
    s.aimPower = me.aiLastPower;
    s.aimAngle = me.aiLastAngle;

    // A shot at full power means the correction has run away: start afresh.
    if (s.aimPower >= 100) {
        me.aiLastResult = 0;
        me.aiTarget = 0;
    }
    // So does a target that someone has destroyed.
    if (me.aiTarget > 0 && s.tanks[static_cast<std::size_t>(me.aiTarget)].dead == 1) {
        me.aiLastResult = 0;
        me.aiTarget = 0;
    }

    // Pick a living enemy at random; the previous target may come up again.
    if (me.aiLastResult == 0 && me.aiTarget == 0 && hasLivingRival(s, c)) {
        int target = 0;
        do {
            target = floorToInt(static_cast<double>(randomUnit(g)) * s.settings.tankCount) + 1;
        } while (target == c || s.tanks[static_cast<std::size_t>(target)].dead != 0);
        me.aiTarget = clamp16(target);
    }

    // Opening lob towards the target. The leftward range is not the mirror of
    // the rightward one. A target in the tank's own column keeps the angle.
    if (me.aiLastResult == 0) {
        const Tank& target = s.tanks[static_cast<std::size_t>(me.aiTarget)];
        if (me.aiTarget == 0) {
            // nobody left to aim at (never in a match): keep the angle
        } else if (target.x > me.x) {
            s.aimAngle = round16(static_cast<double>(randomUnit(g)) * 30.0 + 40.0);
        } else if (target.x < me.x) {
            s.aimAngle = round16(static_cast<double>(randomUnit(g)) * 30.0 + 105.0);
        }
        s.aimPower = 40;
    }

    // Corrections: a shot that fell short gains power, one that went past
    // loses it. Which of left and right is "short" depends on the direction
    // of fire; an angle of exactly 90 counts as firing to the right.
    if (me.aiLastResult == 1 || me.aiLastResult == 2) {
        double miss = me.aiLastResult == 1 ? me.aiLastMiss / 10.0 : -me.aiLastMiss / 10.0;
        int d = roundHalfEven(miss);
        if (me.aiLastAngle > 90) d = -d;
        s.aimPower = clamp16(me.aiLastPower + d);
    }

    // Capped above only: a correction may leave 0 or less, and that is fired.
    if (s.aimPower > 100) s.aimPower = 100;

    me.aiLastPower = s.aimPower;
    me.aiLastAngle = s.aimAngle;
    s.selectedWeapon = 1;

    // On target: repeat the shot with any launched weapon the tank can pay for
    // (the Really Big Nuke included, with nobody to ask "Are You Sure?").
    if (me.aiLastResult == 3 && canBuyLaunched(s, me.cash)) {
        int row = 0;
        do {
            row = floorToInt(static_cast<double>(randomUnit(g)) * kWeaponCount) + 1;
        } while (me.cash < s.weapons[static_cast<std::size_t>(row)].price ||
                 s.weapons[static_cast<std::size_t>(row)].fired != 1);
        s.selectedWeapon = clamp16(row);
    }

    me.cash = clamp16(me.cash - s.weapon().price);
}

}  // namespace vorx
