#pragma once
// The 8 x 8 character set of the PC (code page 437), 256 glyphs.

#include <array>
#include <cstdint>

namespace vorx {

// Row 0 is the top; in each row bit 7 is the leftmost pixel.
using Glyph = std::array<std::uint8_t, 8>;

const Glyph& glyph(unsigned char code);

// The font as reviewable text: for each code 0..255, eight rows of eight
// characters, '#' for a set pixel and '.' for a clear one.
extern const char* const kGlyphRows[256][8];

}  // namespace vorx
