#include "shell/options.h"

#include <iterator>
#include <string>

#include "core/colours.h"
#include "core/keys.h"
#include "core/services.h"
#include "shell/shell.h"

namespace vorx {

namespace {

constexpr int kLineCount = static_cast<int>(std::size(kOptionLines));
constexpr int kExitLine = kLineCount + 1;  // the cursor's line numbers are 1..kExitLine
// A number's sign blank comes first, so its first digit stands in the
// column where the names begin.
constexpr int kValueColumn = 19;

// A line's limits are whole steps apart, its start value is one of its
// values, its names (if any) name every value, its label ends before the
// value's sign blank, its cap is a setting limited on an earlier line, and
// the lines stand in order above the exit line, where the cursor reaches
// them one by one.
constexpr bool linesFit() {
    int row = 0;
    for (std::size_t i = 0; i < std::size(kOptionLines); ++i) {
        const OptionLine& l = kOptionLines[i];
        if (l.step <= 0 || l.low > l.high || (l.high - l.low) % l.step != 0) return false;
        if (l.start < l.low || l.start > l.high || (l.start - l.low) % l.step != 0) return false;
        if (!l.names.empty() && static_cast<int>(l.names.size()) != (l.high - l.low) / l.step + 1) return false;
        if (static_cast<int>(std::char_traits<char>::length(l.label)) > kValueColumn - 2) return false;
        if (l.cap) {
            bool earlier = false;
            for (std::size_t j = 0; j < i; ++j) earlier = earlier || kOptionLines[j].field == l.cap;
            if (!earlier) return false;
        }
        if (l.row <= row) return false;
        row = l.row;
    }
    return row < kExitOptionsRow;
}
static_assert(linesFit(), "an option line in shell/options.h does not fit its limits, names or place");

int cursorRow(int line) { return line == kExitLine ? kExitOptionsRow : kOptionLines[line - 1].row; }

// Every line is redrawn after every key, the values padded so that a
// shorter one covers a longer one.
void drawOptionLines(Screen& s, const Settings& set, int optionColour) {
    setColour(s, optionColour);
    for (const OptionLine& line : kOptionLines) {
        const int value = set.*line.field;
        locate(s, line.row, 1);
        printText(s, line.label, false);
        if (line.names.empty()) {
            printTab(s, kValueColumn - 1);
            printText(s, numberText(value), false);
            printText(s, line.unit, true);
        } else {
            locate(s, line.row, kValueColumn);
            // The limits keep the value in range; anything else shows no name.
            const int at = (value - line.low) / line.step;
            const bool named = value >= line.low && (value - line.low) % line.step == 0 &&
                               at < static_cast<int>(line.names.size());
            printText(s, named ? line.names[static_cast<std::size_t>(at)] : "", true);
        }
    }
    locate(s, kExitOptionsRow, 1);
    printText(s, kExitOptionsLabel, true);
}

// Right raises and Left lowers the value on the cursor's line; on the exit
// line Right leaves and Left does nothing.
void changeLine(Settings& set, int line, int direction) {
    if (line < 1 || line > kLineCount) return;
    const OptionLine& o = kOptionLines[line - 1];
    set.*o.field = clamp16(set.*o.field + direction * o.step);
}

// Pulled back after every key, line by line: lowering the tanks below the
// players takes the players down too, but raising them again does not bring
// the players back up.
void applyLimits(Settings& set) {
    for (const OptionLine& line : kOptionLines) set.*line.field = limitOption(line, set, set.*line.field);
}

}  // namespace

void showOptions(Game& g) {
    Screen& s = g.screen;
    GameState& st = g.state;
    clearScreen(s);
    // One colour for the whole visit, 7..15 (the two ends half as likely).
    int optionColour = roundHalfEven(static_cast<double>(randomUnit(g)) * 8.0 + 7.0);
    setColour(s, kWhite);
    printText(s, "O P T I O N S", true);
    int cursorLine = 1;
    while (true) {
        drawOptionLines(s, st.settings, optionColour);
        st.lastKey = "";
        locate(s, cursorRow(cursorLine), 1);
        setColour(s, kWhite);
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
