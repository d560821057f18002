/*
 * Builds the report as an ordered JSON object, so the keys come out in the order they are added
 * here. stateJson() fills in the top level and calls a helper for the settings, each tank, each
 * weapon and the delay total. The key names are what readers of the report depend on, and some
 * differ from the field they carry.
 */
#include "host/common/state_json.h"

#include <cmath>

#include "host/common/cp437.h"

namespace vorx {

namespace {

using Json = nlohmann::ordered_json;

Json settingsJson(const Settings& s) {
    return Json{
        {"tankCount", s.tankCount},     {"humanCount", s.humanCount},       {"windOn", s.windOn},
        {"hillsPercent", s.hillsPercent}, {"borderSetting", s.borderSetting}, {"roundsToWin", s.roundsToWin},
    };
}

Json tankJson(const Tank& t) {
    return Json{
        {"name", cp437ToUtf8(t.name)},
        {"defaultName", cp437ToUtf8(t.defaultName)},
        {"colour", t.colour},
        {"cash", t.cash},
        {"health", t.health},
        {"wins", t.wins},
        {"kills", t.kills},
        {"x", t.x},
        {"y", t.y},
        {"hitStep", t.hitStep},
        {"dead", t.dead},
        {"buriedTurns", t.buriedTurns},
        {"aiTarget", t.aiTarget},
        {"aiLastResult", t.aiLastResult},
        {"aiLastMiss", t.aiLastMiss},
        {"aiLastAngle", t.aiLastAngle},
        {"aiLastPower", t.aiLastPower},
    };
}

// The key "damage" carries `amount` and "fired" carries `delivery`. Both enums are written as
// their numbers, so renumbering their values changes the report.
Json weaponJson(const WeaponSpec& w) {
    return Json{
        {"name", cp437ToUtf8(w.name)},
        {"radius", w.radius},
        {"price", w.price},
        {"damage", w.amount},
        {"kind", static_cast<int>(w.kind)},
        {"groundHits", w.groundHits},
        {"fired", static_cast<int>(w.delivery)},
        {"homing", w.homing},
        {"shots", w.shots},
        {"explodes", w.explodes},
    };
}

// Delays are whole units almost always; those are written as integers.
Json unitsJson(double units) {
    // Below 9.0e15, under 2 to the 53rd, a double holds whole numbers exactly and the cast cannot
    // overflow: 12.0 becomes 12, while 12.5 stays as it is. Infinity and NaN fail the test and
    // stay doubles.
    if (std::floor(units) == units && std::fabs(units) < 9.0e15) return static_cast<long long>(units);
    return units;
}

}  // namespace

Json stateJson(const Game& g, double delayUnits, std::string_view ended) {
    const GameState& s = g.state;
    Json j;
    // Stored without conversion, so the caller must pass valid UTF-8 or writing the JSON out will
    // throw.
    j["ended"] = ended;
    // Only the first byte counts. Going through unsigned char makes byte 0xE0 come out as 224 and
    // not as a negative number, which leaves -1 free to mean no key.
    j["lastKey"] = s.lastKey.empty() ? -1 : static_cast<int>(static_cast<unsigned char>(s.lastKey.front()));
    j["currentTank"] = s.currentTank;
    j["aliveCount"] = s.aliveCount;
    j["wind"] = s.wind;
    j["roundBorder"] = s.roundBorder;
    j["selectedWeapon"] = s.selectedWeapon;
    j["aimAngle"] = s.aimAngle;
    j["aimPower"] = s.aimPower;
    j["shotsLeft"] = s.shotsLeft;
    j["damageFactor"] = s.damageFactor;
    j["startCash"] = s.startCash;
    j["startHealth"] = s.startHealth;
    j["speedFactor"] = s.speedFactor;
    j["settings"] = settingsJson(s.settings);
    // Started as an array so that an empty list would come out as [] and not as null.
    Json tanks = Json::array();
    for (const Tank& t : s.tanks) tanks.push_back(tankJson(t));
    j["tanks"] = std::move(tanks);
    Json weapons = Json::array();
    for (const WeaponSpec& w : s.weapons) weapons.push_back(weaponJson(w));
    j["weapons"] = std::move(weapons);
    j["cursor"] = Json{{"row", g.screen.cursorRow}, {"column", g.screen.cursorColumn}};
    j["colour"] = g.screen.colour;
    j["delayUnits"] = unitsJson(delayUnits);
    j["randomDraws"] = g.random.draws();
    return j;
}

}  // namespace vorx
