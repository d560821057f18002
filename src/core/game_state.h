#pragma once
// The one record that holds all of the game's state besides the screen.

#include <array>
#include <cstdint>
#include <string>

#include "core/numeric.h"

namespace vorx {

enum class BorderMode : std::int16_t { Normal = 1, Bounce = 2, Worldwide = 3, Random = 4 };

enum class WeaponKind : std::int16_t {
    Plain = 1,
    DirtBomb = 2,
    DirtRemover = 3,
    Triplegun = 4,
    Earthshock = 5,
    Medikit = 6,
    Volcano = 7,
    Digger = 8,
    Work = 9,
    MoveTank = 10,
    ReallyBigNuke = 11,
    Tower = 12,
    JumpingJack = 13,
    XMissile = 14,
};

// The 0/1 fields: windOn, and the weapon table's homing and explodes.
inline constexpr std::int16_t kOff = 0;
inline constexpr std::int16_t kOn = 1;

// Tank::dead: a destroyed tank stays destroyed until the next round.
inline constexpr std::int16_t kAlive = 0;
inline constexpr std::int16_t kDestroyed = 1;

// How a weapon is used: an action at the tank itself (moving it, digging,
// healing, working), or a shot launched across the sky after an aim.
enum class Delivery : std::int16_t { Action = 0, Launched = 1 };

// Tank::aiLastResult: what the computer opponent knows of its last shot at
// its target.
namespace shot_result {
inline constexpr std::int16_t None = 0;           // nothing yet: it opens with a lob
inline constexpr std::int16_t LeftOfTarget = 1;   // came down more than 3 pixels left of it
inline constexpr std::int16_t RightOfTarget = 2;  // more than 3 pixels right of it
inline constexpr std::int16_t OnTarget = 3;       // within 3 pixels
}  // namespace shot_result

struct Settings {
    std::int16_t tankCount = 0;
    std::int16_t humanCount = 0;
    std::int16_t windOn = 0;
    std::int16_t hillsPercent = 0;
    std::int16_t borderSetting = 0;
    std::int16_t roundsToWin = 0;

    bool operator==(const Settings&) const = default;
};

struct Tank {
    std::string name;         // at most 10 characters once registered
    std::string defaultName;  // used when the player types nothing
    std::int16_t colour = 0;
    std::int16_t cash = 0;
    std::int16_t health = 0;
    std::int16_t wins = 0;
    std::int16_t kills = 0;
    std::int16_t x = 0;  // centre column
    std::int16_t y = 0;  // row of the track line, the tank's lowest row
    std::int16_t hitStep = 0;
    std::int16_t dead = kAlive;
    std::int16_t buriedTurns = 0;
    std::int16_t aiTarget = 0;
    std::int16_t aiLastResult = shot_result::None;
    std::int16_t aiLastMiss = 0;
    std::int16_t aiLastAngle = 0;
    std::int16_t aiLastPower = 0;
};

// One row of the weapon table (weapons/weapon_table.h holds the rows).
struct WeaponSpec {
    std::string name;
    std::int16_t radius = 0;
    std::int16_t price = 0;
    // What the weapon hands out: a blast's damage at its centre (negative:
    // the blast piles dirt instead of clearing it), the health a Medikit
    // restores, the cash Work earns.
    std::int16_t amount = 0;
    WeaponKind kind = WeaponKind::Plain;
    std::int16_t groundHits = 0;
    Delivery delivery = Delivery::Action;
    std::int16_t homing = 0;
    std::int16_t shots = 0;
    std::int16_t explodes = 0;

    bool operator==(const WeaponSpec&) const = default;
};

inline constexpr int kMaxTanks = 4;
// The lines of the weapon table (weapons/weapon_table.h), which refuses to
// compile while the two differ.
inline constexpr int kWeaponCount = 22;

struct GameState {
    Settings settings;
    std::array<Tank, kMaxTanks + 1> tanks;            // index 0 is never used
    std::array<WeaponSpec, kWeaponCount + 1> weapons;  // index 0 is never used
    std::string lastKey;
    std::int16_t currentTank = 0;
    std::int16_t aliveCount = 0;
    std::int16_t wind = 0;
    std::int16_t roundBorder = 0;
    std::int16_t selectedWeapon = 0;
    std::int16_t aimAngle = 0;
    std::int16_t aimPower = 0;
    std::int16_t shotsLeft = 0;
    std::int16_t damageFactor = 0;
    std::int16_t startCash = 0;
    std::int16_t startHealth = 0;
    float speedFactor = 0.0f;

    Tank& current() { return tanks[currentTank]; }
    WeaponSpec& weapon() { return weapons[selectedWeapon]; }
};

// lastKey compared with one character (Enter, Escape, a letter).
inline bool keyIs(const GameState& s, char c) { return s.lastKey.size() == 1 && s.lastKey[0] == c; }

// Cash and health are 16-bit fields: an increase that would pass 32767 stops
// there, so cash can never wrap round to a negative amount.
inline void addCash(Tank& t, int amount) { t.cash = clamp16(static_cast<long long>(t.cash) + amount); }
inline void addHealth(Tank& t, int amount) { t.health = clamp16(static_cast<long long>(t.health) + amount); }

}  // namespace vorx
