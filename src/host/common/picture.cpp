/*
 * Converts a screen of palette indices to 32-bit colours through a table built once, at the first
 * call, and then paints the caret over the result in the caller's buffer, leaving the screen
 * untouched.
 */
#include "host/common/picture.h"

#include <algorithm>
#include <array>

#include "core/palette.h"

namespace vorx {

namespace {

std::array<std::uint32_t, 256> buildColours() {
    std::array<std::uint32_t, 256> c{};
    const auto& p = displayPalette();
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = 0xFF000000u | (std::uint32_t{p[i].r} << 16) | (std::uint32_t{p[i].g} << 8) | p[i].b;
    return c;
}

const std::array<std::uint32_t, 256>& colours() {
    static const std::array<std::uint32_t, 256> c = buildColours();
    return c;
}

}  // namespace

// Only the low eight bits count, so 256 gives colour 0 and no int can reach past the table.
std::uint32_t pictureColour(int index) { return colours()[static_cast<std::size_t>(index & 0xFF)]; }

void composePicture(const Screen& screen, bool caretShown, std::span<std::uint32_t, kPicturePixels> out) {
    const auto& c = colours();
    for (std::size_t i = 0; i < screen.pixels.size(); ++i) out[i] = c[screen.pixels[i]];
    if (!caretShown || !screen.caretOn) return;
    // A full row leaves the caret at column 41: it waits at the row's end.
    int row = std::clamp(screen.caretRow, 1, kTextRows);
    int column = std::clamp(screen.caretColumn, 1, kTextColumns);
    std::uint32_t colour = pictureColour(screen.colour);
    int x0 = 8 * (column - 1);
    // The last two of the cell's eight rows: row 25 gives y 198 and 199, and column 40 gives x 312
    // to 319.
    for (int y = 8 * row - 2; y < 8 * row; ++y)
        for (int x = x0; x < x0 + 8; ++x) out[static_cast<std::size_t>(y * kScreenWidth + x)] = colour;
}

}  // namespace vorx
