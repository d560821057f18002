#include "core/screen.h"

#include <algorithm>
#include <cstring>

#include "core/font.h"

namespace vorx {

namespace {

void touch(Screen& s) { ++s.version; }

// Every row of every glyph as eight bytes: 0xFF where the pixel is set
// (bit 7 of the row is the leftmost pixel), 0 where it is clear. A row of a
// character is then one 8-byte mask of the colour, not eight tests.
using GlyphMasks = std::array<std::array<std::uint64_t, 8>, 256>;

GlyphMasks buildGlyphMasks() {
    GlyphMasks masks{};
    for (int c = 0; c < 256; ++c) {
        const Glyph& g = glyph(static_cast<unsigned char>(c));
        for (std::size_t r = 0; r < 8; ++r) {
            std::array<std::uint8_t, 8> bytes{};
            for (int b = 0; b < 8; ++b) bytes[static_cast<std::size_t>(b)] = (g[r] & (0x80 >> b)) ? 0xFF : 0;
            std::memcpy(&masks[static_cast<std::size_t>(c)][r], bytes.data(), 8);
        }
    }
    return masks;
}

void drawCharacter(Screen& s, unsigned char c) {
    static const GlyphMasks masks = buildGlyphMasks();
    const auto& rows = masks[c];
    int x0 = 8 * (s.cursorColumn - 1);
    int y0 = 8 * (s.cursorRow - 1);
    const std::uint64_t colour = 0x0101010101010101ull * static_cast<std::uint8_t>(s.colour);
    std::uint8_t* row = &s.pixels[static_cast<std::size_t>(y0 * kScreenWidth + x0)];
    for (std::size_t r = 0; r < 8; ++r, row += kScreenWidth) {
        const std::uint64_t pixels = rows[r] & colour;
        std::memcpy(row, &pixels, 8);
    }
    touch(s);
}

// Rows 1..23 move the cursor down; on rows 24 and 25 text rows 1..24 scroll
// up by one and the cursor stays on row 24. Row 25 never moves.
void lineBreak(Screen& s) {
    s.cursorColumn = 1;
    if (s.cursorRow <= 23) {
        ++s.cursorRow;
        return;
    }
    s.cursorRow = 24;
    std::memmove(&s.pixels[0], &s.pixels[8 * kScreenWidth], 184 * kScreenWidth);
    std::memset(&s.pixels[184 * kScreenWidth], 0, 8 * kScreenWidth);
    touch(s);
}

void printItem(Screen& s, std::string_view item) {
    if (static_cast<int>(item.size()) > 41 - s.cursorColumn && s.cursorColumn > 1) lineBreak(s);
    for (char ch : item) {
        if (s.cursorColumn == 41) lineBreak(s);
        drawCharacter(s, static_cast<unsigned char>(ch));
        ++s.cursorColumn;
    }
}

}  // namespace

void openScreen(Screen& s) {
    s.pixels.fill(kSky);
    s.colour = kWhite;
    s.cursorRow = 1;
    s.cursorColumn = 1;
    s.isOpen = true;
    touch(s);
}

void clearScreen(Screen& s) {
    s.pixels.fill(kSky);
    s.cursorRow = 1;
    s.cursorColumn = 1;
    touch(s);
}

void setColour(Screen& s, int colour) { s.colour = colour & 0xFF; }

void locate(Screen& s, int row, int column) {
    s.cursorRow = std::clamp(row, 1, kTextRows);
    s.cursorColumn = std::clamp(column, 1, kTextColumns);
}

void printText(Screen& s, std::string_view text, bool lineBreakAfter) {
    printItem(s, text);
    if (lineBreakAfter) lineBreak(s);
}

std::string numberText(int n) {
    return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -static_cast<long long>(n) : n);
}

void printNumber(Screen& s, int n, bool lineBreakAfter) {
    printItem(s, numberText(n) + " ");
    if (lineBreakAfter) lineBreak(s);
}

void printTab(Screen& s, int column) {
    int target = ((std::max(column, 1) - 1) % 40) + 1;
    if (s.cursorColumn > target) {
        lineBreak(s);
    }
    while (s.cursorColumn < target) {
        drawCharacter(s, ' ');
        ++s.cursorColumn;
    }
}

void fillBox(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    if (colour == kCurrentColour) colour = s.colour;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, kScreenWidth - 1);
    y2 = std::min(y2, kScreenHeight - 1);
    if (x1 > x2 || y1 > y2) return;
    const auto c = static_cast<std::uint8_t>(colour);
    std::uint8_t* first = &s.pixels[static_cast<std::size_t>(y1 * kScreenWidth + x1)];
    if (x1 == 0 && x2 == kScreenWidth - 1) {
        // Full-width rows lie end to end: one block (the status band is
        // wiped this way every turn).
        std::memset(first, c, static_cast<std::size_t>((y2 - y1 + 1) * kScreenWidth));
    } else if (x2 - x1 < 8) {
        // A tank's body: a call per row would cost more than the row.
        const int width = x2 - x1 + 1;
        for (int y = y1; y <= y2; ++y, first += kScreenWidth)
            for (int i = 0; i < width; ++i) first[i] = c;
    } else {
        const auto width = static_cast<std::size_t>(x2 - x1 + 1);
        for (int y = y1; y <= y2; ++y, first += kScreenWidth) std::memset(first, c, width);
    }
    touch(s);
}

void printCentred(Screen& s, std::string_view text, int row) {
    int column = roundHalfEven(21.0 - static_cast<double>(text.size()) / 2.0);
    locate(s, row, column);
    printText(s, text, true);
}

void clearTextRow(Screen& s, int row) { fillBox(s, 0, 8 * (row - 1), kScreenRight, 8 * (row - 1) + 7, kSky); }

}  // namespace vorx
