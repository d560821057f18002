/*
 * Checks how a game and its screen are turned into output: the state as JSON, the screen as PGM
 * and PNG images, and plain byte files written and read back. The JSON tests change a game on a
 * headless host, directly or through the game's services, then serialise it, parse the text again
 * and compare by key. The image tests draw known palette indices and look them up by byte offset
 * or through the libpng reader. Each test builds its own game, screen or scratch folder, so they
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "core/palette.h"
#include "core/services.h"
#include "host/common/input_file.h"
#include "host/common/input_error.h"
#include "host/script/script_output.h"
#include "script_files.h"

namespace vorx {
namespace {

using nlohmann::json;

// The host is declared before the game because members are built in declaration order and the
// game's constructor takes the host. Swapping the two would hand over a host that is not built
// yet.
struct World {
    HeadlessHost host;
    Game game{host};
};

// The state file is parsed back strictly: a byte that is not valid UTF-8 or
// an unescaped control code would make parse() throw.
json roundTrip(const World& w, RunEnd ended) { return json::parse(stateJson(w.game, w.host, ended).dump()); }

// Names are held as single bytes in code page 437 and must come out as UTF-8. For example 0x82
// becomes C3 A9 (é), 0xE9 becomes CE 98 (Θ) and 0xFF becomes C2 A0, a no-break space.
TEST(StateJson, NamesWithQuotesControlCodesAndHighBytesAreValidJson) {
    World w;
    w.game.state.tanks[1].name = "Ann \"Ace\"";
    w.game.state.tanks[2].name = "C:\\tank\\";
    // The explicit length of 7 keeps the zero byte and the z after it; a plain literal would end
    // the name at the zero. The expected text is 9 bytes, since two of the characters grow to two
    // bytes each.
    w.game.state.tanks[3].name = std::string("\x82t\xE9\x01\x7f\0z", 7);
    w.game.state.tanks[4].defaultName = "\xB0\xB1\xB2\xDB\xFF";
    // The index kWeaponCount itself is used, so the weapon array must hold more than kWeaponCount
    // entries.
    w.game.state.weapons[kWeaponCount].name = "\xAE\xAF";
    json j = roundTrip(w, RunEnd::WaitingForKey);
    EXPECT_EQ(j["tanks"][1]["name"], "Ann \"Ace\"");
    EXPECT_EQ(j["tanks"][2]["name"], "C:\\tank\\");
    EXPECT_EQ(j["tanks"][3]["name"], std::string("\xC3\xA9t\xCE\x98\x01\x7f\0z", 9));  // é t Θ
    EXPECT_EQ(j["tanks"][4]["defaultName"], "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\xE2\x96\x88\xC2\xA0");
    EXPECT_EQ(j["weapons"][kWeaponCount]["name"], "\xC2\xAB\xC2\xBB");  // « »
}

// The tables below pair a JSON key with the member it must come from. The same tables first fill
// the state and later check the parsed output, so a new field needs one new row here.
TEST(StateJson, EveryFieldUnderItsOwnName) {
    World w;
    GameState& s = w.game.state;
    // Distinct values everywhere, so a field written under another's name shows.
    const std::pair<const char*, std::int16_t GameState::*> scalars[] = {
        {"currentTank", &GameState::currentTank},   {"aliveCount", &GameState::aliveCount},
        {"wind", &GameState::wind},                 {"roundBorder", &GameState::roundBorder},
        {"selectedWeapon", &GameState::selectedWeapon}, {"aimAngle", &GameState::aimAngle},
        {"aimPower", &GameState::aimPower},         {"shotsLeft", &GameState::shotsLeft},
        {"damageFactor", &GameState::damageFactor}, {"startCash", &GameState::startCash},
        {"startHealth", &GameState::startHealth},
    };
    const std::pair<const char*, std::int16_t Settings::*> settings[] = {
        {"tankCount", &Settings::tankCount},       {"humanCount", &Settings::humanCount},
        {"windOn", &Settings::windOn},             {"hillsPercent", &Settings::hillsPercent},
        {"borderSetting", &Settings::borderSetting}, {"roundsToWin", &Settings::roundsToWin},
    };
    const std::pair<const char*, std::int16_t Tank::*> tankFields[] = {
        {"colour", &Tank::colour},           {"cash", &Tank::cash},
        {"health", &Tank::health},           {"wins", &Tank::wins},
        {"kills", &Tank::kills},             {"x", &Tank::x},
        {"y", &Tank::y},                     {"hitStep", &Tank::hitStep},
        {"dead", &Tank::dead},               {"buriedTurns", &Tank::buriedTurns},
        {"aiTarget", &Tank::aiTarget},       {"aiLastResult", &Tank::aiLastResult},
        {"aiLastMiss", &Tank::aiLastMiss},   {"aiLastAngle", &Tank::aiLastAngle},
        {"aiLastPower", &Tank::aiLastPower},
    };
    // The key "damage" is filled from the member amount, the one row where key and member differ.
    const std::pair<const char*, std::int16_t WeaponSpec::*> weaponFields[] = {
        {"radius", &WeaponSpec::radius},     {"price", &WeaponSpec::price},
        {"damage", &WeaponSpec::amount},     {"groundHits", &WeaponSpec::groundHits},
        {"homing", &WeaponSpec::homing},
        {"shots", &WeaponSpec::shots},       {"explodes", &WeaponSpec::explodes},
    };
    // Counting is done in int and narrowed on each store. The first field gets -32761, the next
    // -32754, and there is room for 9362 steps of 7 before a value would leave the 16-bit range
    // and could repeat.
    int v = -32768;
    for (auto& [name, field] : scalars) s.*field = static_cast<std::int16_t>(v += 7);
    for (auto& [name, field] : settings) s.settings.*field = static_cast<std::int16_t>(v += 7);
    for (Tank& t : s.tanks) {
        for (auto& [name, field] : tankFields) t.*field = static_cast<std::int16_t>(v += 7);
        // The names are made after the tank's numbers, so they carry its last value and differ
        // between tanks. Tank 0 ends 32 steps in (11 scalars, 6 settings, 15 tank fields), giving
        // "n-32544".
        t.name = "n" + std::to_string(v);
        t.defaultName = "d" + std::to_string(v);
    }
    for (std::size_t i = 0; i < s.weapons.size(); ++i) {
        for (auto& [name, field] : weaponFields) s.weapons[i].*field = static_cast<std::int16_t>(v += 7);
        s.weapons[i].name = "w" + std::to_string(i);
        // Kinds cycle through 1 to 14, so weapon 13 gets 14 and weapon 14 gets 1 again.
        s.weapons[i].kind = static_cast<WeaponKind>(i % 14 + 1);
        // Every third weapon, starting with weapon 0, is an Action; the others are Launched. The
        // output shows this as "fired" 0 or 1.
        s.weapons[i].delivery = i % 3 ? Delivery::Launched : Delivery::Action;
    }
    s.speedFactor = 0.375f;
    s.lastKey = "\xE9";  // a byte above 127 is its code, not a negative char
    locate(w.game.screen, 5, 7);
    setColour(w.game.screen, 201);
    delay(w.game, 1.0f);
    delay(w.game, 2.0f);
    for (int i = 0; i < 3; ++i) randomUnit(w.game);

    json j = roundTrip(w, RunEnd::Budget);
    EXPECT_EQ(j["ended"], "budget");
    EXPECT_EQ(j["lastKey"], 0xE9);
    for (auto& [name, field] : scalars) EXPECT_EQ(j[name], s.*field) << name;
    // 0.375 is exact in binary, so the float can be compared with a double without a tolerance.
    EXPECT_EQ(j["speedFactor"], 0.375);
    ASSERT_EQ(j["settings"].size(), std::size(settings));
    for (auto& [name, field] : settings) EXPECT_EQ(j["settings"][name], s.settings.*field) << name;
    ASSERT_EQ(j["tanks"].size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const json& t = j["tanks"][i];
        // The size check catches extra keys that the field loop would not notice. The 2 stands for
        // name and defaultName, making 17 keys per tank.
        EXPECT_EQ(t.size(), std::size(tankFields) + 2);
        for (auto& [name, field] : tankFields) EXPECT_EQ(t[name], s.tanks[i].*field) << i << " " << name;
        EXPECT_EQ(t["name"], s.tanks[i].name);
        EXPECT_EQ(t["defaultName"], s.tanks[i].defaultName);
    }
    ASSERT_EQ(j["weapons"].size(), s.weapons.size());
    for (std::size_t i = 0; i < s.weapons.size(); ++i) {
        const json& wj = j["weapons"][i];
        // The 3 covers name, kind and fired, which are checked separately below.
        EXPECT_EQ(wj.size(), std::size(weaponFields) + 3);
        for (auto& [name, field] : weaponFields) EXPECT_EQ(wj[name], s.weapons[i].*field) << i << " " << name;
        EXPECT_EQ(wj["name"], "w" + std::to_string(i));
        EXPECT_EQ(wj["kind"], static_cast<int>(i % 14 + 1));
        EXPECT_EQ(wj["fired"], i % 3 ? 1 : 0);
    }
    EXPECT_EQ(j["cursor"], (json{{"row", 5}, {"column", 7}}));
    EXPECT_EQ(j["colour"], 201);
    EXPECT_EQ(j["delayUnits"], 3);
    // The comparison above would also accept 3.0, because the JSON library compares numbers by
    // value. This makes sure a whole total of delays is written as an integer.
    EXPECT_TRUE(j["delayUnits"].is_number_integer());
    EXPECT_EQ(j["randomDraws"], 3);
}

// An empty lastKey is written as -1, which no byte value from 0 to 255 can be mistaken for. A
// delay total with a fraction keeps it.
TEST(StateJson, EmptyLastKeyAndFractionalDelays) {
    World w;
    delay(w.game, 1.5f);
    json j = roundTrip(w, RunEnd::ProgramEnd);
    EXPECT_EQ(j["ended"], "program-end");
    EXPECT_EQ(j["lastKey"], -1);
    EXPECT_EQ(j["delayUnits"], 1.5);
    w.game.state.lastKey = "\x1b";
    EXPECT_EQ(roundTrip(w, RunEnd::WaitingForKey)["lastKey"], 27);
    EXPECT_EQ(roundTrip(w, RunEnd::WaitingForKey)["ended"], "waiting-for-key");
}

TEST(ScreenFiles, PgmHoldsTheIndicesAfterItsHeader) {
    Screen s;
    openScreen(s);
    // The four corners get different values, so a flipped, transposed or shifted image cannot
    // pass.
    setPixel(s, 0, 0, 1);
    setPixel(s, 319, 0, 2);
    setPixel(s, 0, 199, 3);
    setPixel(s, 319, 199, 255);
    setPixel(s, 17, 42, 128);
    std::string pgm = pgmImage(s);
    const std::string header = "P5\n320 200\n255\n";
    ASSERT_EQ(pgm.size(), header.size() + 320 * 200);
    EXPECT_EQ(pgm.substr(0, header.size()), header);
    // Pixels follow the 15-byte header row by row, one byte each: (17, 42) is at 15 + 42 * 320 +
    // 17 = 13472. The cast is needed where char is signed, since 255 would otherwise read as -1.
    auto at = [&](int x, int y) { return static_cast<unsigned char>(pgm[header.size() + y * 320 + x]); };
    EXPECT_EQ(at(0, 0), 1);
    EXPECT_EQ(at(319, 0), 2);
    EXPECT_EQ(at(0, 199), 3);
    EXPECT_EQ(at(319, 199), 255);
    EXPECT_EQ(at(17, 42), 128);
    // The right-hand neighbour is still 0, so a single pixel does not spill over.
    EXPECT_EQ(at(18, 42), 0);
}

TEST(ScreenFiles, PngShowsEveryPixelInItsPaletteColour) {
    test::ScratchDir dir;
    Screen s;
    openScreen(s);
    // Every index appears, in a pattern that is not the same on any two rows.
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) setPixel(s, x, y, (x + 7 * y) % 256);
    const std::string path = dir.file("screen.png");
    writePng(s, path);
    test::RgbImage img = test::readPngRgb(path);
    ASSERT_TRUE(img.ok);
    ASSERT_EQ(img.width, 320u);
    ASSERT_EQ(img.height, 200u);
    const auto& palette = displayPalette();
    // Mismatches are counted and reported once, as a wrong palette could otherwise print up to
    // 64000 failures.
    int wrong = 0;
    for (unsigned y = 0; y < img.height; ++y)
        for (unsigned x = 0; x < img.width; ++x) {
            const Rgb& want = palette[s.at(static_cast<int>(x), static_cast<int>(y))];
            const std::uint8_t* got = img.at(x, y);
            if (got[0] != want.r || got[1] != want.g || got[2] != want.b) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // Two colours looked up without the palette table: white and bright red.
    EXPECT_EQ(std::vector<int>(img.at(15, 0), img.at(15, 0) + 3), (std::vector<int>{255, 255, 255}));
    // Row 0 holds index x at column x, so column 12 shows index 12. Red must be full, with green
    // and blue equal and below half.
    EXPECT_EQ(img.at(12, 0)[0], 255);
    EXPECT_EQ(img.at(12, 0)[2], img.at(12, 0)[1]);
    EXPECT_LT(img.at(12, 0)[1], 128);

    // A missing parent folder is not created; the write fails with InputError.
    EXPECT_THROW(writePng(s, dir.file("no/such/folder/screen.png")), InputError);
}

TEST(ScreenFiles, UnreadableAndUnwritableFilesAreErrors) {
    test::ScratchDir dir;
    EXPECT_THROW(readInputFile(dir.file("missing"), "file"), InputError);
    EXPECT_THROW(readInputFile(dir.file(""), "file"), InputError);  // the folder itself
    EXPECT_THROW(writeFile(dir.file("no/such/file"), "x"), InputError);
    // The zero byte and 0xFF show that contents pass through as raw bytes, neither cut at a zero
    // nor converted as text.
    writeFile(dir.file("bytes"), std::string("a\0\xFF", 3));
    EXPECT_EQ(readInputFile(dir.file("bytes"), "file"), std::string("a\0\xFF", 3));
}

}  // namespace
}  // namespace vorx
