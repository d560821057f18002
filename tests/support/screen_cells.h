#pragma once
// Reading text back from the screen in tests: which printable character a
// text cell shows, and in which colour.

#include <string>

#include "core/font.h"
#include "core/screen.h"

namespace vorx::test {

// A cell that is all sky reads as a blank with colour -1; a cell that is no
// character at all reads as '?'.
struct Cell {
    char ch = '?';
    int colour = -1;
};

inline Cell readCell(const Screen& s, int row, int column) {
    const int x0 = 8 * (column - 1), y0 = 8 * (row - 1);
    int colour = -1;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (int p = s.at(x0 + x, y0 + y); p != 0) colour = p;
    if (colour < 0) return {' ', -1};
    for (int code = 33; code < 127; ++code) {
        const Glyph& gl = glyph(static_cast<unsigned char>(code));
        bool match = true;
        for (int y = 0; y < 8 && match; ++y)
            for (int x = 0; x < 8 && match; ++x) {
                bool set = (gl[static_cast<std::size_t>(y)] >> (7 - x)) & 1;
                match = s.at(x0 + x, y0 + y) == (set ? colour : 0);
            }
        if (match) return {static_cast<char>(code), colour};
    }
    return {'?', colour};
}

inline std::string rowText(const Screen& s, int row) {
    std::string text;
    for (int c = 1; c <= kTextColumns; ++c) text += readCell(s, row, c).ch;
    return text;
}

}  // namespace vorx::test
