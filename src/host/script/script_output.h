#pragma once
// What a scripted run leaves behind: the game state as JSON, the screen as
// a PGM of palette indices or a PNG in its colours, the console text.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/game.h"
#include "host/script/script_runner.h"

namespace vorx {

// One object: "ended", "lastKey", the scalar fields of GameState by name,
// "settings", "tanks" (all 5), "weapons" (all 23), "cursor", "colour",
// "delayUnits" and "randomDraws". Strings are converted from code page 437
// to UTF-8, so any name the players typed comes out as valid JSON.
nlohmann::ordered_json stateJson(const Game& g, const HeadlessHost& host, RunEnd ended);
nlohmann::ordered_json stateJson(const ScriptRun& run);

// A binary PGM (P5, 320 x 200, maxval 255): one byte per pixel, its index.
std::string pgmImage(const Screen& s);
// A PNG of 320 x 200 pixels showing each pixel in its palette colour.
// Throws InputError (source: the path) when the file cannot be written.
void writePng(const Screen& s, const std::string& path);

// A whole file of bytes; throws InputError (source: the path) with the
// reason. (Files are read with readInputFile, host/common/input_file.h.)
void writeFile(const std::string& path, std::string_view bytes);

}  // namespace vorx
