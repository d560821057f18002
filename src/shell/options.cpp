#include <algorithm>

#include "core/keys.h"
#include "core/services.h"
#include "shell/shell.h"

namespace vorx {

namespace {

constexpr int kExitLine = 7;

// Every label starts with two blanks, so redrawing the lines also wipes the
// old "*" in column 1. Values are padded ("On ", nine-character border
// names, two blanks after "% Hills") so a shorter value covers a longer one.
void drawOptionLines(Screen& s, const Settings& set, int optionColour) {
    static const char* const kBorderLabels[5] = {"", "Normal   ", "Bounce   ", "Worldwide", "Random   "};
    setColour(s, optionColour);

    locate(s, 4, 1);
    printText(s, "  Tanks:", false);
    printTab(s, 18);
    printText(s, numberText(set.tankCount), true);

    locate(s, 6, 1);
    printText(s, "  Players:", false);
    printTab(s, 18);
    printText(s, numberText(set.humanCount), true);

    locate(s, 8, 1);
    printText(s, "  Wind:", true);
    locate(s, 8, 19);
    printText(s, set.windOn == kOff ? "Off" : "On ", true);

    locate(s, 10, 1);
    printText(s, "  Landscape: ", false);
    printTab(s, 18);
    printText(s, numberText(set.hillsPercent), false);
    printText(s, "% Hills  ", true);

    locate(s, 12, 1);
    printText(s, "  Borders:", true);
    locate(s, 12, 19);
    // The limits keep borderSetting in 1..4; anything else shows no label.
    int border = set.borderSetting;
    printText(s, border >= 1 && border <= 4 ? kBorderLabels[border] : "", true);

    locate(s, 14, 1);
    printText(s, "  Rounds To Win: ", false);
    printTab(s, 18);
    printText(s, numberText(set.roundsToWin), false);

    locate(s, 16, 1);
    printText(s, "  Exit Options", true);
}

// Right raises and Left lowers the value on the cursor's line.
void changeLine(Settings& set, int line, int step) {
    switch (line) {
        case 1: set.tankCount = clamp16(set.tankCount + step); break;
        case 2: set.humanCount = clamp16(set.humanCount + step); break;
        case 3: set.windOn = step > 0 ? kOn : kOff; break;
        case 4: set.hillsPercent = clamp16(set.hillsPercent + 5 * step); break;
        case 5: set.borderSetting = clamp16(set.borderSetting + step); break;
        case 6: set.roundsToWin = clamp16(set.roundsToWin + step); break;
        default: break;  // "  Exit Options": Right leaves, Left does nothing
    }
}

// Pulled back after every key, in this order: lowering the tanks below the
// players takes the players down too, but raising them again does not bring
// the players back up.
void applyLimits(Settings& set) {
    auto limit = [](std::int16_t& v, int lo, int hi) { v = clamp16(std::min(std::max<int>(v, lo), hi)); };
    limit(set.tankCount, 2, 4);
    set.humanCount = clamp16(std::max<int>(set.humanCount, 0));
    set.humanCount = clamp16(std::min<int>(set.humanCount, set.tankCount));
    limit(set.hillsPercent, 0, 100);
    limit(set.borderSetting, 1, 4);
    limit(set.roundsToWin, 1, 5);
}

}  // namespace

void showOptions(Game& g) {
    Screen& s = g.screen;
    GameState& st = g.state;
    clearScreen(s);
    // One colour for the whole visit, 7..15 (the two ends half as likely).
    int optionColour = roundHalfEven(static_cast<double>(randomUnit(g)) * 8.0 + 7.0);
    setColour(s, 15);
    printText(s, "O P T I O N S", true);
    int cursorLine = 1;
    while (true) {
        drawOptionLines(s, st.settings, optionColour);
        st.lastKey = "";
        locate(s, 2 * cursorLine + 2, 1);
        setColour(s, 15);
        printText(s, "*", true);
        waitKey(g, kFirstPlayer);
        // Enter acts as Right; Escape as Right on the exit line.
        if (keyIs(st, kEnter)) st.lastKey = charKey(arrow::Right);
        if (keyIs(st, kEscape)) {
            st.lastKey = charKey(arrow::Right);
            cursorLine = kExitLine;
        }
        if (keyIs(st, arrow::Up)) --cursorLine;
        if (keyIs(st, arrow::Down)) ++cursorLine;
        if (cursorLine == 0) cursorLine = kExitLine;
        if (cursorLine == kExitLine + 1) cursorLine = 1;
        if (keyIs(st, arrow::Right)) changeLine(st.settings, cursorLine, +1);
        if (keyIs(st, arrow::Left)) changeLine(st.settings, cursorLine, -1);
        applyLimits(st.settings);
        if (cursorLine == kExitLine && keyIs(st, arrow::Right)) break;
    }
    clearScreen(s);
}

}  // namespace vorx
