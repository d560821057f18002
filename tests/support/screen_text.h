#pragma once
// Reading text back from the screen in tests, the game's screen or a
// picture of it taken from a window (palette indices, 320 x 200): which
// character a text cell shows and in which colour, whether a cell shows
// exactly what printing a character paints, and the rows a test expects.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/font.h"
#include "core/screen.h"

namespace vorx::test {

// The pixel at (x, y) of the game's screen or of a picture of it.
inline int pixelAt(const Screen& s, int x, int y) { return s.at(x, y); }
inline int pixelAt(const std::vector<int>& px, int x, int y) {
    return px[static_cast<std::size_t>(y * kScreenWidth + x)];
}

// A cell that is all sky reads as a blank with colour -1; a cell that is no
// one character in one colour on sky reads as '?'.
struct Cell {
    char ch = '?';
    int colour = -1;
};

template <typename Pixels>
Cell readCell(const Pixels& px, int row, int column) {
    const int x0 = 8 * (column - 1), y0 = 8 * (row - 1);
    auto at = [&](int x, int y) { return pixelAt(px, x0 + x, y0 + y); };
    int colour = -1;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (int p = at(x, y); p != 0) colour = p;
    if (colour < 0) return {' ', -1};
    for (int code = 33; code < 256; ++code) {
        const Glyph& g = glyph(static_cast<unsigned char>(code));
        bool match = true;
        for (int y = 0; y < 8 && match; ++y)
            for (int x = 0; x < 8 && match; ++x)
                match = at(x, y) == (((g[static_cast<std::size_t>(y)] >> (7 - x)) & 1) ? colour : 0);
        if (match) return {static_cast<char>(code), colour};
    }
    return {'?', colour};
}

// The 40 characters of a text row.
template <typename Pixels>
std::string rowText(const Pixels& px, int row) {
    std::string text;
    for (int c = 1; c <= kTextColumns; ++c) text += readCell(px, row, c).ch;
    return text;
}

// The cell's 64 pixels are exactly what printing `c` in `colour` paints:
// the glyph's pixels in the colour, the rest sky.
inline ::testing::AssertionResult cellShows(const Screen& s, int row, int column, unsigned char c, int colour) {
    const Glyph& g = glyph(c);
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b) {
            int x = 8 * (column - 1) + b, y = 8 * (row - 1) + r;
            int want = (g[static_cast<std::size_t>(r)] & (0x80 >> b)) ? colour : 0;
            if (s.at(x, y) != want)
                return ::testing::AssertionFailure() << "'" << static_cast<char>(c) << "' at row " << row << " column "
                                                     << column << ": pixel " << x << "," << y << " is "
                                                     << static_cast<int>(s.at(x, y)) << ", expected " << want;
        }
    return ::testing::AssertionSuccess();
}

// `text` stands in row `row` from `column` on (it must fit in the row).
inline ::testing::AssertionResult showsText(const Screen& s, int row, int column, std::string_view text,
                                            int colour = 15) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        int col = column + static_cast<int>(i);
        if (col > kTextColumns) return ::testing::AssertionFailure() << "text runs past column 40";
        if (auto shown = cellShows(s, row, col, static_cast<unsigned char>(text[i]), colour); !shown)
            return shown << " (text \"" << text << "\")";
    }
    return ::testing::AssertionSuccess();
}

// The cells of `row` from `column` to 40 are empty (all pixels 0).
inline ::testing::AssertionResult blankFrom(const Screen& s, int row, int column) {
    return showsText(s, row, column, std::string(static_cast<std::size_t>(kTextColumns - column + 1), ' '));
}

// ---- Rows as rowText reads them ----

// `text` followed by blanks to the end of the row.
inline std::string fullRow(std::string text) {
    text.resize(kTextColumns, ' ');
    return text;
}

// Blanks, then `text` from `column` on (the rest of the row left out).
inline std::string atColumn(int column, const std::string& text) {
    return std::string(static_cast<std::size_t>(column - 1), ' ') + text;
}

// A text as printCentred places it: from column 21 - length / 2, rounded
// to nearest with ties to even.
inline std::string centred(const std::string& text) {
    int column = static_cast<int>(std::nearbyint(21.0 - static_cast<double>(text.size()) / 2.0));
    return fullRow(atColumn(column, text));
}

}  // namespace vorx::test
