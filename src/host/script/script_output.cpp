#include "host/script/script_output.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <vector>

#include "core/palette.h"
#include "host/common/cp437.h"
#include "host/common/script_error.h"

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

Json weaponJson(const WeaponSpec& w) {
    return Json{
        {"name", cp437ToUtf8(w.name)},
        {"radius", w.radius},
        {"price", w.price},
        {"damage", w.damage},
        {"kind", static_cast<int>(w.kind)},
        {"groundHits", w.groundHits},
        {"fired", w.fired},
        {"homing", w.homing},
        {"shots", w.shots},
        {"explodes", w.explodes},
    };
}

// Delays are whole units almost always; those are written as integers.
Json unitsJson(double units) {
    if (std::floor(units) == units && std::fabs(units) < 9.0e15) return static_cast<long long>(units);
    return units;
}

std::string reason() { return std::strerror(errno); }

}  // namespace

Json stateJson(const Game& g, const HeadlessHost& host, RunEnd ended) {
    const GameState& s = g.state;
    Json j;
    j["ended"] = runEndName(ended);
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
    Json tanks = Json::array();
    for (const Tank& t : s.tanks) tanks.push_back(tankJson(t));
    j["tanks"] = std::move(tanks);
    Json weapons = Json::array();
    for (const WeaponSpec& w : s.weapons) weapons.push_back(weaponJson(w));
    j["weapons"] = std::move(weapons);
    j["cursor"] = Json{{"row", g.screen.cursorRow}, {"column", g.screen.cursorColumn}};
    j["colour"] = g.screen.colour;
    j["delayUnits"] = unitsJson(host.unitsWaited());
    j["randomDraws"] = g.random.draws();
    return j;
}

std::string pgmImage(const Screen& s) {
    std::string out = "P5\n" + std::to_string(kScreenWidth) + " " + std::to_string(kScreenHeight) + "\n255\n";
    out.append(reinterpret_cast<const char*>(s.pixels.data()), s.pixels.size());
    return out;
}

void writePng(const Screen& s, const std::string& path) {
    // The screen's own indices with the palette as the PNG's colour map: the
    // colours are exactly the displayed ones and no pixel is lost.
    std::array<png_byte, 256 * 3> colourMap{};
    const auto& palette = displayPalette();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colourMap[3 * i] = palette[i].r;
        colourMap[3 * i + 1] = palette[i].g;
        colourMap[3 * i + 2] = palette[i].b;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    if (!png_image_write_to_file(&image, path.c_str(), 0, s.pixels.data(), kScreenWidth, colourMap.data())) {
        std::string message = image.message;
        png_image_free(&image);
        throw ScriptError("cannot write " + path + ": " + message);
    }
}

std::string readFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw ScriptError("cannot read " + path + ": " + reason());
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    bool failed = std::ferror(f) != 0;
    std::string why = failed ? reason() : "";
    std::fclose(f);
    if (failed) throw ScriptError("cannot read " + path + ": " + why);
    return bytes;
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw ScriptError("cannot write " + path + ": " + reason());
    bool failed = std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size();
    std::string why = failed ? reason() : "";
    if (std::fclose(f) != 0 && !failed) {
        failed = true;
        why = reason();
    }
    if (failed) throw ScriptError("cannot write " + path + ": " + why);
}

}  // namespace vorx
