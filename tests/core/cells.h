#pragma once
// Checks on what text cells show, for the core tests: a cell shows a
// character when its 64 pixels are exactly what printing the character in
// the given colour paints (the glyph's pixels in the colour, the rest 0).

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/font.h"
#include "core/screen.h"

namespace vorx::test {

inline bool cellShows(const Screen& s, int row, int column, unsigned char c, int colour) {
    const Glyph& g = glyph(c);
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b) {
            int want = (g[static_cast<std::size_t>(r)] & (0x80 >> b)) ? colour : 0;
            if (s.at(8 * (column - 1) + b, 8 * (row - 1) + r) != want) return false;
        }
    return true;
}

// `text` stands in row `row` from `column` on (it must fit in the row).
inline ::testing::AssertionResult showsText(const Screen& s, int row, int column, std::string_view text,
                                            int colour = 15) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        int col = column + static_cast<int>(i);
        if (col > kTextColumns) return ::testing::AssertionFailure() << "text runs past column 40";
        if (!cellShows(s, row, col, static_cast<unsigned char>(text[i]), colour))
            return ::testing::AssertionFailure() << "row " << row << ", column " << col << " does not show '"
                                                 << text[i] << "' in colour " << colour << " (text \"" << text
                                                 << "\")";
    }
    return ::testing::AssertionSuccess();
}

// The cells of `row` from `column` to 40 are empty (all pixels 0).
inline ::testing::AssertionResult blankFrom(const Screen& s, int row, int column) {
    return showsText(s, row, column, std::string(static_cast<std::size_t>(kTextColumns - column + 1), ' '));
}

}  // namespace vorx::test
