#include "core/services.h"
#include "turn/turn.h"
#include "weapons/weapon_table.h"

namespace vorx {

namespace {

// Is there a living tank other than `self` to aim at? In a match there always
// is (turns are only played while two tanks live); the target draw relies on it.
bool hasLivingRival(const GameState& s, int self) {
    for (int t = 1; t <= s.settings.tankCount; ++t) {
        if (t != self && s.tanks[static_cast<std::size_t>(t)].dead == kAlive) return true;
    }
    return false;
}

// Could the tank buy any launched row at all? The Baby Missile costs
// nothing, so this only fails for negative cash, which the 16-bit clamping
// of every increase rules out; it keeps the random draw from running
// forever even so.
bool canBuyLaunched(const GameState& s, int cash) {
    for (int row = 1; row <= kWeaponCount; ++row) {
        const WeaponSpec& w = s.weapons[static_cast<std::size_t>(row)];
        if (cash >= w.price && w.delivery == Delivery::Launched) return true;
    }
    return false;
}

void forgetTarget(Tank& me) {
    me.aiLastResult = shot_result::None;
    me.aiTarget = 0;
}

// A shot at full power means the correction has run away: start afresh. So
// does a target that someone has destroyed.
void dropStaleTarget(GameState& s, Tank& me) {
    if (s.aimPower >= 100) forgetTarget(me);
    if (me.aiTarget > 0 && s.tanks[static_cast<std::size_t>(me.aiTarget)].dead == kDestroyed) forgetTarget(me);
}

// A living enemy at random; the previous target may come up again.
std::int16_t drawTarget(Game& g, int self) {
    const GameState& s = g.state;
    int target = 0;
    do {
        target = floorToInt(static_cast<double>(randomUnit(g)) * s.settings.tankCount) + 1;
    } while (target == self || s.tanks[static_cast<std::size_t>(target)].dead != kAlive);
    return clamp16(target);
}

// The opening lob towards the target, at power 40. The leftward range is not
// the mirror of the rightward one. A target in the tank's own column keeps
// the angle.
void openingLob(Game& g, const Tank& me) {
    GameState& s = g.state;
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

// A shot that fell short gains power, one that went past loses it, by a
// tenth of the miss. Which of left and right is "short" depends on the
// direction of fire; an angle of exactly 90 counts as firing to the right.
void correctPower(GameState& s, const Tank& me) {
    double miss = me.aiLastResult == shot_result::LeftOfTarget ? me.aiLastMiss / 10.0 : -me.aiLastMiss / 10.0;
    int d = roundHalfEven(miss);
    if (me.aiLastAngle > 90) d = -d;
    s.aimPower = clamp16(me.aiLastPower + d);
}

// Any launched weapon the tank can pay for (the Really Big Nuke included,
// with nobody to ask "Are You Sure?").
std::int16_t drawLaunchedWeapon(Game& g, int cash) {
    const GameState& s = g.state;
    int row = 0;
    do {
        row = floorToInt(static_cast<double>(randomUnit(g)) * kWeaponCount) + 1;
    } while (cash < s.weapons[static_cast<std::size_t>(row)].price ||
             s.weapons[static_cast<std::size_t>(row)].delivery != Delivery::Launched);
    return clamp16(row);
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
    dropStaleTarget(s, me);

    if (me.aiLastResult == shot_result::None && me.aiTarget == 0 && hasLivingRival(s, c)) me.aiTarget = drawTarget(g, c);
    if (me.aiLastResult == shot_result::None) openingLob(g, me);
    if (me.aiLastResult == shot_result::LeftOfTarget || me.aiLastResult == shot_result::RightOfTarget)
        correctPower(s, me);
    // Capped above only: a correction may leave 0 or less, and that is fired.
    if (s.aimPower > 100) s.aimPower = 100;

    me.aiLastPower = s.aimPower;
    me.aiLastAngle = s.aimAngle;
    s.selectedWeapon = weaponRow("Baby Missile");
    // On target: repeat the shot with another weapon.
    if (me.aiLastResult == shot_result::OnTarget && canBuyLaunched(s, me.cash))
        s.selectedWeapon = drawLaunchedWeapon(g, me.cash);

    me.cash = clamp16(me.cash - s.weapon().price);
}

}  // namespace vorx
