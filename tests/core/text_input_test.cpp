/*
 * Feeds scripted keys to the line editor and checks the string it returns, the bells, the caret
 * and the screen it leaves, then checks how typed text becomes a number. Editing tests queue their
 * keys on the test host before calling inputLine, while the caret tests install a key source that
 * records the caret at each request. Games are built fresh for each case, so keys, screen contents
 * and insert mode cannot leak from one to the next. Key lists are joined with + and need an Enter
 * at the end for the call to return.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/screen_text.h"
#include "core/keys.h"
#include "core/text_input.h"
#include "support/test_game.h"

namespace vorx {
namespace {

using Keys = std::vector<std::string>;

// Each character of `text` as its own key.
Keys typed(const std::string& text) {
    Keys k;
    for (char c : text) k.push_back(charKey(c));
    return k;
}

// The left list is taken by value, so chaining from the shared key constants below copies them and
// leaves them unchanged.
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// These are lists of one key rather than plain strings, so that they join with typed text through
// the operator above.
const Keys kLeft{extendedKey(scan::Left)};
const Keys kRight{extendedKey(scan::Right)};
const Keys kHome{extendedKey(scan::Home)};
const Keys kEnd{extendedKey(scan::End)};
const Keys kIns{extendedKey(scan::Insert)};
const Keys kDel{extendedKey(scan::Delete)};
const Keys kCtrlLeft{extendedKey(scan::CtrlLeft)};
const Keys kCtrlRight{extendedKey(scan::CtrlRight)};
const Keys kCtrlEnd{extendedKey(scan::CtrlEnd)};
const Keys kBksp{charKey(kBackspace)};
const Keys kTabKey{charKey(kTab)};
const Keys kEsc{charKey(kEscape)};
const Keys kEnterKey{charKey(kEnter)};

// The whole script is queued before the call, so it must contain the Enter that ends the line;
// otherwise the host runs out and throws HostStop. The default prompt takes two columns, which
// puts the first typed character in column 3 of a fresh screen.
std::string runInput(test::TestGame& t, const Keys& keys, std::string_view prompt = "? ") {
    for (const auto& k : keys) t.host.pushKey(k);
    return inputLine(t.game, prompt, kFirstPlayer);
}

struct EditCase {
    const char* what;
    Keys keys;  // Enter is added at the end
    std::string result;
};

TEST(InputLine, EditingKeys) {
    // Typing after a movement or deletion reveals where the cursor ended up: with "abc", Left puts
    // it on c, Backspace removes b, and X then overwrites c to give "aX". Tabs count from the
    // start of the line, not of the screen, so after "ab" a Tab adds six blanks. In the middle of
    // "abcd" a Tab inserts seven blanks after a even in overwrite mode, and the X that follows
    // still overwrites b.
    const std::vector<EditCase> cases = {
        {"plain typing", typed("abc"), "abc"},
        {"overwrite is the default", typed("abc") + kHome + typed("X"), "Xbc"},
        {"Insert inserts", typed("abc") + kHome + kIns + typed("X"), "Xabc"},
        {"Insert twice overwrites again", typed("abc") + kHome + kIns + kIns + typed("X"), "Xbc"},
        {"Backspace at the end", typed("abc") + kBksp, "ab"},
        {"Backspace in the middle", typed("abc") + kLeft + kBksp, "ac"},
        {"Backspace moves the cursor back", typed("abc") + kLeft + kBksp + typed("X"), "aX"},
        {"Backspace at the start does nothing", typed("abc") + kHome + kBksp, "abc"},
        {"Delete under the cursor", typed("abc") + kHome + kDel, "bc"},
        {"Delete at the end does nothing", typed("abc") + kDel, "abc"},
        {"Right moves on", typed("abc") + kHome + kRight + typed("X"), "aXc"},
        {"Right at the end adds blanks", typed("ab") + kRight + kRight + typed("c"), "ab  c"},
        {"Left at the start stays", typed("ab") + kHome + kLeft + typed("X"), "Xb"},
        {"Ctrl+Left to the last word", typed("one two three") + kCtrlLeft + typed("X"), "one two Xhree"},
        {"Ctrl+Left twice", typed("one two three") + kCtrlLeft + kCtrlLeft + typed("X"), "one Xwo three"},
        {"Ctrl+Left from inside a word", typed("one two") + kLeft + kLeft + kCtrlLeft + typed("X"), "one Xwo"},
        {"Ctrl+Left over several blanks", typed("a   b") + kCtrlLeft + kCtrlLeft + typed("X"), "X   b"},
        {"Ctrl+Right to the next word", typed("one two three") + kHome + kCtrlRight + typed("X"), "one Xwo three"},
        {"Ctrl+Right twice", typed("one two three") + kHome + kCtrlRight + kCtrlRight + typed("X"),
         "one two Xhree"},
        {"Ctrl+Right from the last word to the end",
         typed("one two three") + kHome + kCtrlRight + kCtrlRight + kCtrlRight + typed("X"), "one two threeX"},
        {"Home and End", typed("abc") + kHome + kEnd + typed("d"), "abcd"},
        {"Tab to column 8 of the line", typed("ab") + kTabKey + typed("x"), "ab      x"},
        {"Tab on a multiple of 8 goes 8 on", typed("abcdefgh") + kTabKey + typed("x"), "abcdefgh        x"},
        {"Tab inserts in the middle", typed("abcd") + kHome + kRight + kTabKey + typed("X"), "a       Xcd"},
        {"Escape erases the line", typed("abc") + kEsc + typed("d"), "d"},
        {"Ctrl+End erases to the end", typed("abcdef") + kHome + kRight + kRight + kCtrlEnd + typed("X"), "abX"},
        {"other keys do nothing", typed("ab") + Keys{extendedKey(scan::Up), extendedKey(scan::F1)} + typed("c"),
         "abc"},
        {"empty line", {}, ""},
        {"leading and trailing blanks go", typed("  Bob  "), "Bob"},
        {"a quoted item keeps its comma", typed("\"a,b\""), "a,b"},
        {"a quoted item keeps its blanks", typed("  \"  hi \"  "), "  hi "},
        {"an unclosed quote runs to the end", typed("\"abc"), "abc"},
    };
    for (const auto& c : cases) {
        test::TestGame t;
        EXPECT_EQ(runInput(t, c.keys + kEnterKey), c.result) << c.what;
        // No keys left over means the line was accepted at its Enter, and the bell check below
        // means that even keys with no effect stay silent.
        EXPECT_EQ(t.host.keysLeft(), 0u) << c.what;
        EXPECT_EQ(t.host.bells(), 0) << c.what;
    }
}

TEST(InputLine, TheLastKeyIsLeftAlone) {
    test::TestGame t;
    // A value unlike any of the typed keys is planted first, so that a write by the line editor
    // would show.
    t.state().lastKey = "s";
    EXPECT_EQ(runInput(t, typed("12") + kEnterKey), "12");
    EXPECT_EQ(t.state().lastKey, "s");
}

TEST(InputLine, TwoHundredFiftyFiveCharactersAtMost) {
    test::TestGame t;
    std::string full(255, 'a');
    // One more character, a blank from Right at the end, and a Tab are all
    // refused with the bell; overwriting within the line is still allowed.
    Keys keys = typed(full) + typed("b") + kRight + kTabKey + kHome + typed("Z") + kIns + typed("Y") + kEnterKey;
    std::string result = runInput(t, keys);
    EXPECT_EQ(result, "Z" + std::string(254, 'a'));
    // The refusals are b, Right, Tab and the Y typed in insert mode, since each would make the
    // line longer. Z replaces the first character, keeps the length at 255 and rings nothing.
    EXPECT_EQ(t.host.bells(), 4);
}

TEST(InputLine, RedoFromStartOnASecondItem) {
    // A comma outside quotes starts a second item, and so does text after a closing quote. Either
    // way the whole line is dropped and asked for again, so the answer is the "c" of the second
    // attempt.
    for (const std::string& line : {std::string("a,b"), std::string("\"a\" b")}) {
        test::TestGame t;
        EXPECT_EQ(runInput(t, typed(line) + kEnterKey + typed("c") + kEnterKey), "c") << line;
        EXPECT_EQ(t.host.keysLeft(), 0u);
    }
}

// Rows and columns count from 1, as on the screen. The defaulted comparison lets whole trails be
// compared as vectors.
struct CaretAt {
    bool on;
    int row, column;
    bool operator==(const CaretAt&) const = default;
};

// GoogleTest uses this to print readable positions when two trails differ.
std::ostream& operator<<(std::ostream& o, const CaretAt& c) {
    return o << (c.on ? "on" : "off") << " (" << c.row << ", " << c.column << ")";
}

// Feeds the keys one by one and notes where the caret stood before each.
std::vector<CaretAt> caretTrail(test::TestGame& t, Keys keys, std::string_view prompt, std::string* result) {
    std::vector<CaretAt> trail;
    std::size_t next = 0;
    // The lambda holds references to this function's locals and stays installed on the host, so
    // the game must not ask for another key after this function returns.
    t.host.keySource = [&]() -> std::optional<std::string> {
        const Screen& s = t.screen();
        // The position is noted before the key is handed over, so entry i shows the effect of the
        // first i keys and the last entry is the caret just before Enter.
        trail.push_back({s.caretOn, s.caretRow, s.caretColumn});
        if (next == keys.size()) return std::nullopt;
        return keys[next++];
    };
    *result = inputLine(t.game, prompt, kFirstPlayer);
    return trail;
}

TEST(InputLine, CaretFollowsTheCursorAndGoesAfterEnter) {
    test::TestGame t;
    std::string result;
    auto trail = caretTrail(t, typed("ab") + kLeft + kHome + kEnd + kEnterKey, "? ", &result);
    EXPECT_EQ(result, "ab");
    // The prompt fills columns 1 and 2, so the caret starts in column 3, moves to 5 after "ab",
    // goes back to 4 with Left and 3 with Home, and returns to 5 with End.
    std::vector<CaretAt> expected = {{true, 1, 3}, {true, 1, 4}, {true, 1, 5},
                                     {true, 1, 4}, {true, 1, 3}, {true, 1, 5}};
    EXPECT_EQ(trail, expected);
    EXPECT_FALSE(t.screen().caretOn);
    EXPECT_EQ(t.screen().cursorRow, 2);
    EXPECT_EQ(t.screen().cursorColumn, 1);
}

TEST(InputLine, CaretAcrossTheEndOfARow) {
    test::TestGame t;
    locate(t.screen(), 1, 38);
    std::string result;
    // The prompt fills columns 38 and 39; the line starts in column 40.
    auto trail = caretTrail(t, typed("ab") + kHome + kEnterKey, "? ", &result);
    EXPECT_EQ(result, "ab");
    // Once a fills column 40 the caret already waits at the start of row 2, and Home brings it
    // back across the row boundary.
    std::vector<CaretAt> expected = {{true, 1, 40}, {true, 2, 1}, {true, 2, 2}, {true, 1, 40}};
    EXPECT_EQ(trail, expected);
    // Enter goes below the last row of the text, not below the caret: the caret was on row 1, but
    // b stands on row 2.
    EXPECT_EQ(t.screen().cursorRow, 3);
    EXPECT_EQ(t.screen().cursorColumn, 1);
}

TEST(InputLine, CaretOnTheBottomRows) {
    struct Case {
        int row;
        std::vector<CaretAt> trail;  // before a, before b, before Home, before Enter
    };
    // Home must find the start of the line where it is now, not where it was typed. From row 24
    // the caret first waits on row 25, and the scroll caused by b carries the start up to row 23.
    // From row 25 the start stays put while the text continues on the row above.
    const std::vector<Case> cases = {
        // a fills row 24; b scrolls the screen, so a ends up on row 23.
        {24, {{true, 24, 40}, {true, 25, 1}, {true, 24, 2}, {true, 23, 40}}},
        // Row 25 does not move: b lands on row 24 after the scroll.
        {25, {{true, 25, 40}, {true, 24, 1}, {true, 24, 2}, {true, 25, 40}}},
    };
    for (const auto& c : cases) {
        test::TestGame t;
        locate(t.screen(), c.row, 38);
        std::string result;
        auto trail = caretTrail(t, typed("ab") + kHome + kEnterKey, "? ", &result);
        EXPECT_EQ(result, "ab");
        EXPECT_EQ(trail, c.trail) << "row " << c.row;
        EXPECT_FALSE(t.screen().caretOn);
    }
}

// n letters, upper and lower case in turn, so neighbouring cells differ.
std::string letters(int n) {
    std::string t;
    // The pattern runs A, b, C, d and repeats after 26 letters, so a redraw that is off by one
    // cell cannot pass for a correct one.
    for (int i = 0; i < n; ++i) t.push_back(static_cast<char>((i % 2 ? 'a' : 'A') + i % 26));
    return t;
}

TEST(InputLine, TypedTextShowsInTheCurrentColour) {
    test::TestGame t;
    // The colour is set before the prompt is printed, so prompt and typed text are both expected
    // in it.
    setColour(t.screen(), 12);
    EXPECT_EQ(runInput(t, typed("Hi") + kEnterKey, "N: "), "Hi");
    EXPECT_TRUE(test::showsText(t.screen(), 1, 1, "N: Hi", 12));
    EXPECT_TRUE(test::blankFrom(t.screen(), 1, 6));
}

TEST(InputLine, TheLineOnScreenFollowsTheEdits) {
    struct Case {
        Keys keys;
        std::string shown;  // row 1 from column 1
    };
    // The trailing blanks in the expected rows cover cells that held characters before the edit.
    // Deleting two of "abcdef" leaves "cdef" in columns 3 to 6, and columns 7 and 8 must have been
    // wiped.
    const std::vector<Case> cases = {
        {typed("abcdef") + kHome + kDel + kDel, "? cdef  "},
        {typed("abc") + kHome + kIns + typed("X"), "? Xabc"},
        {typed("abcdef") + kLeft + kLeft + kLeft + kCtrlEnd, "? abc   "},
        {typed("abc") + kEsc + typed("d"), "? d  "},
        {typed("ab") + kRight + typed("c"), "? ab c"},
    };
    for (const auto& c : cases) {
        test::TestGame t;
        runInput(t, c.keys + kEnterKey);
        EXPECT_TRUE(test::showsText(t.screen(), 1, 1, c.shown));
        // The rest of the row is checked from the first column after the expected text.
        EXPECT_TRUE(test::blankFrom(t.screen(), 1, static_cast<int>(c.shown.size()) + 1));
    }
}

TEST(InputLine, ALongLineWrapsAndStaysRightWhenEdited) {
    test::TestGame t;
    std::string text = letters(45);
    std::string result = runInput(t, typed(text) + kHome + kDel + kEnterKey);
    // A wrong result stops the test here, because the screen checks below cut the result at 38 and
    // would throw on a string shorter than that.
    ASSERT_EQ(result, text.substr(1));
    const Screen& s = t.screen();
    // The prompt leaves 38 cells on row 1, so the 44 remaining letters split into 38 and 6, and
    // row 2 is blank from column 7. Delete at the start has to pull a letter from row 2 back into
    // column 40 of row 1.
    EXPECT_TRUE(test::showsText(s, 1, 1, "? " + result.substr(0, 38)));
    EXPECT_TRUE(test::showsText(s, 2, 1, result.substr(38)));
    EXPECT_TRUE(test::blankFrom(s, 2, 7));
    EXPECT_EQ(s.cursorRow, 3);
    EXPECT_EQ(s.cursorColumn, 1);
}

TEST(InputLine, ALineThatFillsTheRowBreaksOnce) {
    test::TestGame t;
    // The prompt and 38 letters fill all 40 columns. The wrap that is due at the row's end and the
    // line break of Enter must count as one, or the cursor would be on row 3.
    EXPECT_EQ(runInput(t, typed(letters(38)) + kEnterKey), letters(38));
    EXPECT_EQ(t.screen().cursorRow, 2);
    EXPECT_EQ(t.screen().cursorColumn, 1);
}

TEST(InputLine, TypingOnRow24ScrollsTheScreen) {
    test::TestGame t;
    Screen& s = t.screen();
    locate(s, 25, 1);
    // This text marks row 25, so the test can tell that scrolling leaves that row alone.
    printText(s, "bottom", false);
    locate(s, 24, 1);
    std::string text = letters(40);
    std::string result = runInput(t, typed(text) + kHome + kDel + kEnterKey);
    ASSERT_EQ(result, text.substr(1));
    // The 39th character scrolled the line up to row 23, and Enter once more.
    EXPECT_TRUE(test::showsText(s, 22, 1, "? " + result.substr(0, 38)));
    // Of the 39 letters left after Delete one is on the second row; the cell beside it held the
    // 40th letter and must be blank again.
    EXPECT_TRUE(test::showsText(s, 23, 1, result.substr(38)));
    EXPECT_TRUE(test::blankFrom(s, 23, 2));
    EXPECT_TRUE(test::blankFrom(s, 24, 1));
    EXPECT_TRUE(test::showsText(s, 25, 1, "bottom"));
    EXPECT_EQ(s.cursorRow, 24);
    EXPECT_EQ(s.cursorColumn, 1);
}

TEST(InputLine, TypingOnRow25ContinuesOnRow24) {
    test::TestGame t;
    Screen& s = t.screen();
    locate(s, 25, 1);
    std::string text = letters(40);
    // Inserting at the start shifts all 40 letters, so the one in the last column of row 25 has to
    // move to the first column of row 24, above it. That makes 41 characters: 38 on row 25 and 3
    // on the continuation row.
    std::string result = runInput(t, typed(text) + kHome + kIns + typed("X") + kEnterKey);
    ASSERT_EQ(result, "X" + text);
    // Row 25 keeps the prompt and the first 38 characters; the rest went to
    // row 24, which moved up to row 23 with the line break after Enter.
    EXPECT_TRUE(test::showsText(s, 25, 1, "? " + result.substr(0, 38)));
    EXPECT_TRUE(test::showsText(s, 23, 1, result.substr(38)));
    EXPECT_TRUE(test::blankFrom(s, 23, 4));
    EXPECT_TRUE(test::blankFrom(s, 24, 1));
    EXPECT_EQ(s.cursorRow, 24);
    EXPECT_EQ(s.cursorColumn, 1);
}

TEST(InputLine, RedoFromStartStandsOneRowBelowTheLine) {
    test::TestGame t;
    EXPECT_EQ(runInput(t, typed("a,b") + kEnterKey + typed("c") + kEnterKey), "c");
    const Screen& s = t.screen();
    EXPECT_TRUE(test::showsText(s, 1, 1, "? a,b"));
    EXPECT_TRUE(test::blankFrom(s, 2, 1));
    EXPECT_TRUE(test::showsText(s, 3, 1, "Redo from start"));
    // The message is 15 characters long, so the blanks start in column 16.
    EXPECT_TRUE(test::blankFrom(s, 3, 16));
    EXPECT_TRUE(test::showsText(s, 4, 1, "? c"));
    EXPECT_EQ(s.cursorRow, 5);
    EXPECT_EQ(s.cursorColumn, 1);
}

TEST(InputLine, RedoFromStartOnTheBottomRowScrolls) {
    test::TestGame t;
    locate(t.screen(), 24, 1);
    EXPECT_EQ(runInput(t, typed("a,b") + kEnterKey + typed("\"x\" y") + kEnterKey + typed("c") + kEnterKey), "c");
    const Screen& s = t.screen();
    // A refused line uses three rows: itself, a blank one and the message. Two refusals scroll the
    // screen six times and the final Enter once more, which takes the first line from row 24 to
    // row 17.
    EXPECT_TRUE(test::showsText(s, 17, 1, "? a,b"));
    EXPECT_TRUE(test::blankFrom(s, 18, 1));
    EXPECT_TRUE(test::showsText(s, 19, 1, "Redo from start"));
    EXPECT_TRUE(test::showsText(s, 20, 1, "? \"x\" y"));
    EXPECT_TRUE(test::blankFrom(s, 21, 1));
    EXPECT_TRUE(test::showsText(s, 22, 1, "Redo from start"));
    EXPECT_TRUE(test::showsText(s, 23, 1, "? c"));
    EXPECT_TRUE(test::blankFrom(s, 24, 1));
    EXPECT_EQ(s.cursorRow, 24);
}

TEST(InputLine, WaitsForKeysAndStopsWhenThereAreNone) {
    test::TestGame t;
    t.host.pushKey("a");
    // The a is read, but with no Enter the next wait finds no key. The stop must pass out through
    // inputLine instead of "a" being returned as a finished line.
    EXPECT_THROW(inputLine(t.game, "? ", kFirstPlayer), HostStop);
}

struct NumberCase {
    const char* text;
    double value;
};

TEST(NumberValue, Table) {
    // The longest valid beginning of the text counts and the rest is ignored, with 0 when there is
    // none. Blanks, tabs and line ends are skipped in decimal numbers but end a number after &.
    // Without a letter & means octal: &55 is 5 * 8 + 5 = 45, while &H2D is 2 * 16 + 13 = 45.
    const std::vector<NumberCase> cases = {
        {"45", 45},
        {" 4 5 ", 45},
        {"45abc", 45},
        {"abc", 0},
        {"", 0},
        {"-1.5e1", -15},
        {"&H2D", 45},
        {"&h2d", 45},
        {"&O55", 45},
        {"&o55", 45},
        {"&55", 45},
        {"  &H2D", 45},
        {"&H", 0},
        {"&H2 D", 2},      // no blanks inside a hex number
        {"& H2D", 0},      // nor after the &
        {"&58", 5},        // 8 is no octal digit
        {"&HFFFF", 65535},
        {"+7", 7},
        {"- 7", -7},
        {"\t1\n2\r3", 123},
        {"1.5", 1.5},
        {".5", 0.5},
        {"-.25", -0.25},
        {"5.", 5},
        {".", 0},
        {"-", 0},
        {"1e2", 100},
        {"1E2", 100},
        {"1d2", 100},
        {"1D+2", 100},
        {"25e-2", 0.25},
        {"1 e 2", 100},
        {"3e", 3},          // an exponent needs digits; the value read so far stays
        {"3e+", 3},
        {"3x2", 3},
        {"1.2.3", 1.2},
        {"12-3", 12},
        {"1e2e3", 100},
        {"007", 7},
        {"1,5", 1},
    };
    // This comparison tolerates a few units in the last place; exact rounding is checked
    // separately below.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(numberValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberValue, BeyondTheRangeOfADouble) {
    EXPECT_TRUE(std::isinf(numberValue("1e400")));
    EXPECT_GT(numberValue("1e400"), 0);
    // The exponent itself is too large for a 32-bit integer, yet the result must still be an
    // infinity that keeps its sign.
    EXPECT_TRUE(std::isinf(numberValue("-9d99999999999")));
    EXPECT_LT(numberValue("-9d99999999999"), 0);
    EXPECT_EQ(numberValue("1e-400"), 0.0);
    // Range is judged on the whole value, not on the exponent or the number of digits: 0.001e308
    // is 1e305, and 300 leading zeros add nothing to 12.
    EXPECT_DOUBLE_EQ(numberValue("0.001e308"), 1e305);
    EXPECT_DOUBLE_EQ(numberValue(std::string(300, '0') + "12"), 12);
}

// Typed numbers become exactly the nearest double, ties to even, down to
// the smallest subnormal; only what rounds to zero or infinity is out of range.
TEST(NumberValue, RoundsToTheNearestDoubleExactly) {
    struct Case {
        std::string text;
        double value;
    };
    // From 2^53, which is 9007199254740992, neighbouring doubles are 2 apart, so odd integers just
    // above it lie exactly halfway. The one ending in 993 goes down to 992 and the one ending in
    // 995 goes up to 996, each time to the even significand.
    const Case cases[] = {
        {"9007199254740993", 9007199254740992.0},  // halfway: to the even neighbour
        {"9007199254740995", 9007199254740996.0},
        {"0.1", 0.1},
        {"1e-310", 1e-310},                                   // subnormal, kept
        {"2.4703282292062328e-324", 4.9406564584124654e-324}, // just above half the smallest
        {"2.4703282292062327e-324", 0.0},                     // just below: zero
        {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    // Plain equality is needed here, since a tolerant comparison would accept a neighbouring
    // double.
    for (const auto& c : cases) EXPECT_EQ(numberValue(c.text), c.value) << '"' << c.text << '"';
    // This lies more than half a step above the largest finite double, so it rounds to infinity,
    // while the last table entry is that largest value and must stay finite.
    EXPECT_TRUE(std::isinf(numberValue("1.7976931348623159e308")));
}

}  // namespace
}  // namespace vorx
