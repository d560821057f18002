/*
 * Checks the text and pixel layer of the screen by driving a Screen and reading back its pixels,
 * cursor and colour. The tests usually open a new screen, paint a background so that touched cells
 * stand out, set the cursor, print, and compare. Rows and columns count from 1 and a text cell is
 * 8 by 8 pixels, so column c starts at x = 8 * (c - 1). Much of the file rests on one cursor rule:
 * after a row is filled the cursor rests in column 41, and the move to the next row waits for the
 * next item or line break.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_text.h"
#include "core/screen.h"

namespace vorx {
namespace {

using test::blankFrom;
using test::showsText;

// A cursor position for comparing and printing as one value. Column 41 is a valid state here and
// means that the row is full.
struct Cursor {
    int row, column;
    bool operator==(const Cursor&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Cursor& c) { return o << "(" << c.row << ", " << c.column << ")"; }

Cursor cursorOf(const Screen& s) { return {s.cursorRow, s.cursorColumn}; }

Screen openedScreen() {
    Screen s;
    openScreen(s);
    return s;
}

// Paints each text row in its own colour (row r in colour 100 + r) so rows
// can be followed through a scroll.
void paintRows(Screen& s) {
    // Row 25, for example, covers y 192..199 in colour 125. None of these colours is 0, so a
    // blanked row cannot be taken for a painted one.
    for (int r = 1; r <= kTextRows; ++r) fillBox(s, 0, 8 * (r - 1), 319, 8 * r - 1, 100 + r);
}

// True only if all 320 by 8 pixels of the text row have the colour; row 3, for example, is y
// 16..23.
bool rowIsColour(const Screen& s, int row, int colour) {
    for (int y = 8 * (row - 1); y < 8 * row; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (s.at(x, y) != colour) return false;
    return true;
}

TEST(ReadPixel, OutsideTheScreenReadsMinusOne) {
    Screen s = openedScreen();
    EXPECT_EQ(readPixel(s, 320, 10), -1);
    EXPECT_EQ(readPixel(s, 10, 200), -1);
    EXPECT_EQ(readPixel(s, -1, 10), -1);
    EXPECT_EQ(readPixel(s, 10, -1), -1);
    // Marks the last valid corner, so the fractional reads below show by their value which pixel
    // they were rounded to.
    setPixel(s, 319, 199, 200);
    EXPECT_EQ(readPixel(s, 319, 199), 200);
    EXPECT_EQ(readPixel(s, 318.5f, 198.6f), 0);   // 318 (tie to even), 199
    EXPECT_EQ(readPixel(s, 319.4f, 199.4f), 200);
    EXPECT_EQ(readPixel(s, 319.5f, 199.0f), -1);  // rounds to 320
}

TEST(FillBox, CornersInAnyOrderAndClipped) {
    Screen s = openedScreen();
    // The corners come in reversed, yet x 2..5 and y 1..4 are filled, which is 16 pixels.
    fillBox(s, 5, 4, 2, 1, 7);
    // Only x 318..319 and y 198..199 lie on the screen, so 4 pixels remain of this box.
    fillBox(s, 318, 198, 400, 300, 9);
    fillBox(s, -50, -50, -1, 100, 11);  // wholly outside: nothing
    int painted = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            int want = (x >= 2 && x <= 5 && y >= 1 && y <= 4) ? 7 : (x >= 318 && y >= 198) ? 9 : 0;
            EXPECT_EQ(s.at(x, y), want) << x << "," << y;
            painted += s.at(x, y) != 0;
        }
    EXPECT_EQ(painted, 16 + 4);
    setColour(s, 3);
    // Without a colour argument the box takes the current colour, 3.
    fillBox(s, 0, 0, 0, 0);
    EXPECT_EQ(readPixel(s, 0, 0), 3);
}

// One item printed from row 3. The start differs from the given column when the item is moved to
// row 4 before its first character.
struct ItemCase {
    int column;
    int length;
    Cursor start;  // where the item's first character goes
    Cursor end;    // the cursor after it
};

TEST(PrintText, AnItemThatDoesNotFitStartsOnTheNextRow) {
    // An item of length n fits if column + n - 1 is at most 40. From column 10, 45 characters do
    // not fit, so they start on row 4, fill its 40 columns, and the last 5 go to row 5, which
    // leaves the cursor in column 6.
    const std::vector<ItemCase> cases = {
        {37, 4, {3, 37}, {3, 41}},   // fits in columns 37..40
        {37, 5, {4, 1}, {4, 6}},     // one too long: next row
        {1, 40, {3, 1}, {3, 41}},    // a whole row
        {1, 45, {3, 1}, {4, 6}},     // longer than a row from column 1: wraps
        {10, 45, {4, 1}, {5, 6}},    // longer than a row: next row, then wraps
        {41, 1, {4, 1}, {4, 2}},     // the row is full
        {40, 1, {3, 40}, {3, 41}},
        {41, 0, {3, 41}, {3, 41}},   // an empty item moves nothing
    };
    for (const auto& c : cases) {
        Screen s = openedScreen();
        s.cursorRow = 3;
        s.cursorColumn = c.column;  // column 41 cannot be reached with locate
        std::string item;
        for (int i = 0; i < c.length; ++i) item.push_back(static_cast<char>('A' + i % 26));
        printText(s, item, false);
        SCOPED_TRACE(::testing::Message() << "column " << c.column << ", length " << c.length);
        EXPECT_EQ(cursorOf(s), c.end);
        if (c.length > 0) {
            // The part that fits on the starting row: for 45 characters from column 1 it is
            // min(45, 40) = 40, and the other 5 are looked for at the start of the row below.
            int first = std::min(c.length, 41 - c.start.column);
            EXPECT_TRUE(showsText(s, c.start.row, c.start.column, item.substr(0, static_cast<std::size_t>(first))));
            if (first < c.length) {
                EXPECT_TRUE(showsText(s, c.start.row + 1, 1, item.substr(static_cast<std::size_t>(first))));
            }
        }
        // An item that moves down must go as a whole, leaving no leading piece on row 3.
        if (c.start.row == 4) {
            EXPECT_TRUE(blankFrom(s, 3, 1));
        }
    }
}

TEST(PrintText, LineBreakAfterAFullRowIsOnlyOne) {
    Screen s = openedScreen();
    // Forty characters leave the cursor in column 41 of row 1. The line break then leads to row 2,
    // not row 3, so no blank row appears after a full one.
    printText(s, std::string(40, 'x'), true);
    EXPECT_EQ(cursorOf(s), (Cursor{2, 1}));
    printText(s, "ab", true);
    printText(s, "", true);
    EXPECT_EQ(cursorOf(s), (Cursor{4, 1}));
    EXPECT_TRUE(showsText(s, 2, 1, "ab"));
}

TEST(PrintText, UsesTheCurrentColourAndPaintsWholeCells) {
    Screen s = openedScreen();
    fillBox(s, 0, 0, 319, 7, 9);
    setColour(s, 12);
    locate(s, 1, 3);
    printText(s, "Aj", false);
    EXPECT_TRUE(showsText(s, 1, 3, "Aj", 12));
    EXPECT_TRUE(rowIsColour(s, 2, 0));
    // The two characters cover columns 3 and 4, which is x 16..31. Pixels 15 and 32 are the
    // nearest ones on either side.
    EXPECT_EQ(s.at(15, 0), 9);  // column 2 untouched
    EXPECT_EQ(s.at(32, 7), 9);  // column 5 untouched
    EXPECT_EQ(s.colour, 12);
}

// Row 25 stands outside the scrolling area. A break on row 23 just moves to row 24, while a break
// on row 24 or 25 scrolls and leaves the cursor on row 24 in both cases.
TEST(PrintText, LineBreaksOnRows24And25ScrollRows1To24) {
    for (int row : {23, 24, 25}) {
        Screen s = openedScreen();
        paintRows(s);
        locate(s, row, 5);
        printText(s, "", true);
        SCOPED_TRACE(::testing::Message() << "line break on row " << row);
        EXPECT_EQ(cursorOf(s), (Cursor{24, 1}));
        if (row == 23) {
            for (int r = 1; r <= 25; ++r) EXPECT_TRUE(rowIsColour(s, r, 100 + r)) << "row " << r;
        } else {
            // After the scroll row r holds what row r + 1 held, so row 23 shows colour 124. Row 24
            // becomes blank and row 25 keeps its own 125.
            for (int r = 1; r <= 23; ++r) EXPECT_TRUE(rowIsColour(s, r, 101 + r)) << "row " << r;
            EXPECT_TRUE(rowIsColour(s, 24, 0));
            EXPECT_TRUE(rowIsColour(s, 25, 125));
        }
    }
}

TEST(PrintText, TextWrappingOffRow25ContinuesOnRow24) {
    Screen s = openedScreen();
    locate(s, 24, 1);
    printText(s, "upper", false);
    locate(s, 25, 39);
    printText(s, "ab", false);   // fits: columns 39 and 40
    printText(s, "c", false);    // the row is full: break, scroll, row 24
    EXPECT_EQ(cursorOf(s), (Cursor{24, 2}));
    EXPECT_TRUE(showsText(s, 25, 39, "ab"));
    EXPECT_TRUE(showsText(s, 24, 1, "c"));
    EXPECT_TRUE(blankFrom(s, 24, 2));
    // The scroll caused by "c" has lifted this text from row 24 to row 23, while "ab" on row 25
    // stayed where it was.
    EXPECT_TRUE(showsText(s, 23, 1, "upper"));
}

struct TabCase {
    int column;  // cursor column before
    int target;  // the argument of printTab
    Cursor end;
};

// Targets above 40 come round again every 40 columns (45 acts as 5, 80 as 40) and targets below 1
// act as 1. If the resulting column lies left of the cursor, the cursor goes to that column on the
// next row; if it is equal, nothing moves.
TEST(PrintTab, MovesByPrintingBlanks) {
    const std::vector<TabCase> cases = {
        {1, 10, {5, 10}},   {10, 10, {5, 10}},  {12, 10, {6, 10}},  {41, 40, {6, 40}},
        {41, 1, {6, 1}},    {40, 40, {5, 40}},  {5, 45, {5, 5}},    {5, 41, {6, 1}},
        {1, 0, {5, 1}},     {3, -7, {6, 1}},    {3, 85, {5, 5}},    {20, 80, {5, 40}},
        {1, 41, {5, 1}},    {2, 1, {6, 1}},
    };
    for (const auto& c : cases) {
        Screen s = openedScreen();
        fillBox(s, 0, 32, 319, 47, 7);  // rows 5 and 6 painted
        s.cursorRow = 5;
        s.cursorColumn = c.column;
        setColour(s, 14);
        printTab(s, c.target);
        SCOPED_TRACE(::testing::Message() << "column " << c.column << ", printTab " << c.target);
        EXPECT_EQ(cursorOf(s), c.end);
        // Blanks painted their cells in colour 0; the cells from the end on
        // are untouched.
        int from = c.end.row == 5 ? c.column : 1;
        // Looks at one pixel inside each cell of the row where the cursor ended. The current
        // colour is 14, so a 0 shows that the blank cleared the cell instead of filling it with
        // that colour.
        for (int col = 1; col <= 40; ++col) {
            bool blanked = col >= from && col < c.end.column;
            int want = blanked ? 0 : 7;
            EXPECT_EQ(s.at(8 * (col - 1) + 3, 8 * (c.end.row - 1) + 3), want) << "column " << col;
        }
        // Moving down must not blank the rest of the row that was left.
        if (c.end.row == 6) {
            EXPECT_TRUE(rowIsColour(s, 5, 7));
        }
    }
}

// A number that is not negative has a blank in the place of the sign, so 12 and -12 would take the
// same width.
TEST(NumberText, SignPositionAndDigits) {
    EXPECT_EQ(numberText(0), " 0");
    EXPECT_EQ(numberText(-12), "-12");
    EXPECT_EQ(numberText(2000), " 2000");
    EXPECT_EQ(numberText(32767), " 32767");
    EXPECT_EQ(numberText(-32768), "-32768");
    EXPECT_EQ(numberText(-1), "-1");
}

TEST(PrintNumber, PrintsOneItemWithATrailingBlank) {
    struct Case {
        int n;
        int column;
        std::string cells;
        Cursor start, end;
    };
    // The blank after the number belongs to the item when its fit is judged. " 2000 " is six
    // cells: from column 35 it ends in column 40, but from column 36 it would need column 41 and
    // so moves to row 2.
    const std::vector<Case> cases = {
        {2000, 1, " 2000 ", {1, 1}, {1, 7}},
        {-5, 1, "-5 ", {1, 1}, {1, 4}},
        {0, 1, " 0 ", {1, 1}, {1, 4}},
        {2000, 35, " 2000 ", {1, 35}, {1, 41}},  // six cells fit exactly
        {2000, 36, " 2000 ", {2, 1}, {2, 7}},    // the trailing blank counts
    };
    for (const auto& c : cases) {
        Screen s = openedScreen();
        fillBox(s, 0, 0, 319, 15, 7);
        locate(s, 1, c.column);
        printNumber(s, c.n, false);
        SCOPED_TRACE(c.n);
        EXPECT_EQ(cursorOf(s), c.end);
        EXPECT_TRUE(showsText(s, c.start.row, c.start.column, c.cells));
    }
    Screen s = openedScreen();
    printNumber(s, 7, true);
    EXPECT_EQ(cursorOf(s), (Cursor{2, 1}));
}

TEST(PrintCentred, ColumnIsRoundedWithTiesToEven) {
    struct Case {
        int length, column;
    };
    // The expected column is 21 - length / 2, rounded. Length 25 gives 8.5 and so 8, length 15
    // gives 13.5 and so 14, and lengths 1, 2 and 3 (20.5, 20, 19.5) all give 20.
    for (const auto& c : std::vector<Case>{{25, 8}, {24, 9}, {16, 13}, {15, 14}, {40, 1}, {1, 20}, {2, 20}, {3, 20}}) {
        Screen s = openedScreen();
        setColour(s, 13);
        std::string text(static_cast<std::size_t>(c.length), 'W');
        printCentred(s, text, 7);
        SCOPED_TRACE(c.length);
        EXPECT_TRUE(showsText(s, 7, c.column, text, 13));
        if (c.column > 1) {
            EXPECT_TRUE(showsText(s, 7, c.column - 1, " ", 13));
        }
        if (c.column + c.length <= 40) {
            EXPECT_TRUE(blankFrom(s, 7, c.column + c.length));
        }
        EXPECT_EQ(cursorOf(s), (Cursor{8, 1}));
        EXPECT_EQ(s.colour, 13);
    }
}

// Clearing a row is not printing: the cursor and the current colour must come through unchanged.
TEST(ClearTextRow, ClearsEightPixelRowsOnly) {
    Screen s = openedScreen();
    fillBox(s, 0, 0, 319, 199, 5);
    setColour(s, 9);
    locate(s, 10, 12);
    clearTextRow(s, 3);
    clearTextRow(s, 25);
    for (int r = 1; r <= 25; ++r) EXPECT_TRUE(rowIsColour(s, r, (r == 3 || r == 25) ? 0 : 5)) << "row " << r;
    EXPECT_EQ(cursorOf(s), (Cursor{10, 12}));
    EXPECT_EQ(s.colour, 9);
}

// Both calls blank the pixels and send the cursor home, but only opening resets the colour, to 15;
// clearing keeps the 6 that was set.
TEST(Screen, OpenAndClear) {
    Screen s;
    s.pixels.fill(4);
    s.colour = 3;
    openScreen(s);
    EXPECT_TRUE(rowIsColour(s, 1, 0) && rowIsColour(s, 25, 0));
    EXPECT_EQ(s.colour, 15);
    EXPECT_EQ(cursorOf(s), (Cursor{1, 1}));
    setColour(s, 6);
    fillBox(s, 0, 0, 319, 199);
    locate(s, 12, 30);
    clearScreen(s);
    for (int r = 1; r <= 25; ++r) EXPECT_TRUE(rowIsColour(s, r, 0));
    EXPECT_EQ(cursorOf(s), (Cursor{1, 1}));
    EXPECT_EQ(s.colour, 6);
}

}  // namespace
}  // namespace vorx
