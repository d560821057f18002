#pragma once
// The options screen's lines, one table for the screen, the start values and
// every tool that sets or checks the options: the text row and label of a
// line, the setting it edits, its limits, its step and its value at start.

#include <cstdint>
#include <span>

#include "core/game_state.h"

namespace vorx {

struct OptionLine {
    int row;            // text row of the line; the "*" marks it in column 1
    const char* label;  // from column 1, starting with two blanks that wipe an old "*"
    std::int16_t Settings::* field;
    std::int16_t low, high;  // the value is pulled back into low..high after every key
    std::int16_t step;       // Right adds it, Left takes it away
    std::int16_t start;      // the value at program start
    // A setting that lowers the upper limit further (at most as many players
    // as tanks); it is limited on an earlier line.
    std::int16_t Settings::* cap = nullptr;
    // Shown for the values low, low + step, ... instead of the number; each
    // is padded to the length of the longest, so it covers any other in place.
    std::span<const char* const> names = {};
    const char* unit = "";  // after the number, padded like the names
};

inline constexpr const char* kWindNames[] = {"Off", "On "};
inline constexpr const char* kBorderNames[] = {"Normal   ", "Bounce   ", "Worldwide", "Random   "};

inline constexpr OptionLine kOptionLines[] = {
    {.row = 4,
     .label = "  Tanks:",
     .field = &Settings::tankCount,
     .low = 2,
     .high = kMaxTanks,
     .step = 1,
     .start = 2},
    {.row = 6,
     .label = "  Players:",
     .field = &Settings::humanCount,
     .low = 0,
     .high = kMaxTanks,
     .step = 1,
     .start = 2,
     .cap = &Settings::tankCount},
    // Right always gives On and Left always Off: the step meets a limit.
    {.row = 8,
     .label = "  Wind:",
     .field = &Settings::windOn,
     .low = kOff,
     .high = kOn,
     .step = 1,
     .start = kOn,
     .names = kWindNames},
    // Two blanks after "% Hills" cover the digit a shorter number leaves.
    {.row = 10,
     .label = "  Landscape: ",
     .field = &Settings::hillsPercent,
     .low = 0,
     .high = 100,
     .step = 5,
     .start = 55,
     .unit = "% Hills  "},
    {.row = 12,
     .label = "  Borders:",
     .field = &Settings::borderSetting,
     .low = static_cast<std::int16_t>(BorderMode::Normal),
     .high = static_cast<std::int16_t>(BorderMode::Random),
     .step = 1,
     .start = static_cast<std::int16_t>(BorderMode::Normal),
     .names = kBorderNames},
    {.row = 14,
     .label = "  Rounds To Win: ",
     .field = &Settings::roundsToWin,
     .low = 1,
     .high = 5,
     .step = 1,
     .start = 2},
};

// The last line, below the settings: Right or Enter on it leaves the screen.
inline constexpr int kExitOptionsRow = 16;
inline constexpr const char* kExitOptionsLabel = "  Exit Options";

// Every setting at its value at program start.
inline Settings startSettings() {
    Settings s;
    for (const OptionLine& line : kOptionLines) s.*line.field = line.start;
    return s;
}

// The line's upper limit for these settings.
inline int optionHigh(const OptionLine& line, const Settings& s) {
    return line.cap && s.*line.cap < line.high ? s.*line.cap : line.high;
}

// The value pulled back into the line's limits.
inline std::int16_t limitOption(const OptionLine& line, const Settings& s, int value) {
    const int high = optionHigh(line, s);
    if (value > high) value = high;
    if (value < line.low) value = line.low;
    return static_cast<std::int16_t>(value);
}

}  // namespace vorx
