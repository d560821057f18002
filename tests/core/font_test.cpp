#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/font.h"
#include "core/screen.h"

namespace vorx {
namespace {

// A typo in the picture data (a row of seven characters, a stray 'x') would
// silently shift or drop pixels, so every row is checked for its form.
TEST(Font, EveryRowIsEightPixelsOfHashOrDot) {
    for (int c = 0; c < 256; ++c) {
        for (int r = 0; r < 8; ++r) {
            const char* row = kGlyphRows[c][r];
            ASSERT_NE(row, nullptr) << "code " << c << " row " << r;
            EXPECT_EQ(std::strlen(row), 8u) << "code " << c << " row " << r;
            EXPECT_EQ(std::strspn(row, "#."), std::strlen(row)) << "code " << c << " row " << r;
        }
    }
}

// The logo letters, a few others and digits in the PC's own shapes; bit 7 is
// the leftmost pixel, row 0 the top.
TEST(Font, KnownGlyphs) {
    struct Case {
        unsigned char code;
        Glyph rows;
    };
    const Case cases[] = {
        {'A', {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
        {'V', {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x78, 0x30, 0x00}},
        {'O', {0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0x6C, 0x38, 0x00}},
        {'R', {0xFC, 0x66, 0x66, 0x7C, 0x6C, 0x66, 0xE6, 0x00}},
        {'X', {0xC6, 0xC6, 0x6C, 0x38, 0x38, 0x6C, 0xC6, 0x00}},
        {'g', {0x00, 0x00, 0x76, 0xCC, 0xCC, 0x7C, 0x0C, 0xF8}},
        {'0', {0x7C, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0x7C, 0x00}},
        {'1', {0x30, 0x70, 0x30, 0x30, 0x30, 0x30, 0xFC, 0x00}},
        {'7', {0xFC, 0xCC, 0x0C, 0x18, 0x30, 0x30, 0x30, 0x00}},
    };
    for (const Case& k : cases) EXPECT_EQ(glyph(k.code), k.rows) << "code " << int(k.code);
}

TEST(Font, BlankAndFullCells) {
    const Glyph empty{};
    EXPECT_EQ(glyph(0x00), empty);
    EXPECT_EQ(glyph(' '), empty);
    EXPECT_EQ(glyph(0xFF), empty);  // the no-break space
    Glyph full;
    full.fill(0xFF);
    EXPECT_EQ(glyph(0xDB), full);
    // The half blocks split the cell exactly.
    EXPECT_EQ(glyph(0xDC), (Glyph{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(glyph(0xDD), (Glyph{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}));
}

TEST(Font, PrintableAsciiGlyphsAreDistinctAndNotEmpty) {
    std::set<Glyph> seen;
    for (int c = 0x21; c <= 0x7E; ++c) {
        const Glyph& g = glyph(static_cast<unsigned char>(c));
        EXPECT_NE(g, Glyph{}) << "code " << c;
        EXPECT_TRUE(seen.insert(g).second) << "code " << c << " repeats an earlier glyph";
    }
}

// Box drawing: a line that leaves the cell must meet its edge where the
// neighbouring cell's line starts, or frames show gaps and steps. A single
// line crosses the top and bottom edges in columns 3-4 and the side edges
// in row 4; a double line in columns 2-3 and 5-6, and in rows 2 and 4.
enum Line { None, Single, Double };

std::uint8_t topOrBottomEdge(Line l) { return l == Single ? 0x18 : l == Double ? 0x36 : 0x00; }
// The side edges as a column read top to bottom (bit 7 is row 0).
std::uint8_t sideEdge(Line l) { return l == Single ? 0x08 : l == Double ? 0x28 : 0x00; }

std::uint8_t column(const Glyph& g, int bit) {
    std::uint8_t v = 0;
    for (int r = 0; r < 8; ++r)
        if (g[static_cast<std::size_t>(r)] & (0x80 >> bit)) v = static_cast<std::uint8_t>(v | (0x80 >> r));
    return v;
}

TEST(Font, BoxDrawingMeetsTheCellEdges) {
    struct Case {
        unsigned char code;
        Line up, down, left, right;
    };
    const Case cases[] = {
        {0xB3, Single, Single, None, None},     {0xB4, Single, Single, Single, None},
        {0xB5, Single, Single, Double, None},   {0xB6, Double, Double, Single, None},
        {0xB7, None, Double, Single, None},     {0xB8, None, Single, Double, None},
        {0xB9, Double, Double, Double, None},   {0xBA, Double, Double, None, None},
        {0xBB, None, Double, Double, None},     {0xBC, Double, None, Double, None},
        {0xBD, Double, None, Single, None},     {0xBE, Single, None, Double, None},
        {0xBF, None, Single, Single, None},     {0xC0, Single, None, None, Single},
        {0xC1, Single, None, Single, Single},   {0xC2, None, Single, Single, Single},
        {0xC3, Single, Single, None, Single},   {0xC4, None, None, Single, Single},
        {0xC5, Single, Single, Single, Single}, {0xC6, Single, Single, None, Double},
        {0xC7, Double, Double, None, Single},   {0xC8, Double, None, None, Double},
        {0xC9, None, Double, None, Double},     {0xCA, Double, None, Double, Double},
        {0xCB, None, Double, Double, Double},   {0xCC, Double, Double, None, Double},
        {0xCD, None, None, Double, Double},     {0xCE, Double, Double, Double, Double},
        {0xCF, Single, None, Double, Double},   {0xD0, Double, None, Single, Single},
        {0xD1, None, Single, Double, Double},   {0xD2, None, Double, Single, Single},
        {0xD3, Double, None, None, Single},     {0xD4, Single, None, None, Double},
        {0xD5, None, Single, None, Double},     {0xD6, None, Double, None, Single},
        {0xD7, Double, Double, Single, Single}, {0xD8, Single, Single, Double, Double},
        {0xD9, Single, None, Single, None},     {0xDA, None, Single, None, Single},
    };
    for (const Case& k : cases) {
        const Glyph& g = glyph(k.code);
        EXPECT_EQ(g[0], topOrBottomEdge(k.up)) << "top edge of " << std::hex << int(k.code);
        EXPECT_EQ(g[7], topOrBottomEdge(k.down)) << "bottom edge of " << std::hex << int(k.code);
        EXPECT_EQ(column(g, 0), sideEdge(k.left)) << "left edge of " << std::hex << int(k.code);
        EXPECT_EQ(column(g, 7), sideEdge(k.right)) << "right edge of " << std::hex << int(k.code);
    }
    // The plain lines in full: the horizontal one fills row 4 and nothing
    // else, the vertical one fills columns 3-4 of every row.
    EXPECT_EQ(glyph(0xC4), (Glyph{0, 0, 0, 0, 0xFF, 0, 0, 0}));
    Glyph vertical;
    vertical.fill(0x18);
    EXPECT_EQ(glyph(0xB3), vertical);
    EXPECT_EQ(glyph(0xC5), (Glyph{0x18, 0x18, 0x18, 0x18, 0xFF, 0x18, 0x18, 0x18}));
}

// Printing paints the whole cell: set pixels in the current colour, every
// other pixel of the cell 0, nothing outside the cell.
TEST(Font, PrintingACharacterPaintsItsWholeCell) {
    struct Case {
        std::string text;
        Glyph rows;
    };
    const Case cases[] = {
        {"A", {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
        {" ", {}},
        {"\xDB", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // a code above 127
    };
    for (const Case& k : cases) {
        Screen s;
        openScreen(s);
        fillBox(s, 0, 0, 319, 199, 99);
        setColour(s, 12);
        locate(s, 3, 5);  // pixels x 32..39, y 16..23
        printText(s, k.text, false);
        for (int y = 8; y < 32; ++y) {
            for (int x = 24; x < 48; ++x) {
                int expected = 99;
                if (x >= 32 && x < 40 && y >= 16 && y < 24)
                    expected = (k.rows[static_cast<std::size_t>(y - 16)] & (0x80 >> (x - 32))) ? 12 : 0;
                ASSERT_EQ(readPixel(s, x, y), expected) << "text \"" << k.text << "\" at " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace vorx
