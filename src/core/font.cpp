/*
 * Packs the text rows of the character set into one byte per row on the first glyph lookup, then
 * answers every lookup from that table.
 */
#include "core/font.h"

namespace vorx {

namespace {

std::array<Glyph, 256> buildFont() {
    std::array<Glyph, 256> font{};
    for (int c = 0; c < 256; ++c) {
        for (int r = 0; r < 8; ++r) {
            const char* row = kGlyphRows[c][r];
            std::uint8_t bits = 0;
            // Column b sets bit 7 - b, so "#......#" packs to 0x81; a row that ends early leaves
            // its remaining pixels clear.
            for (int b = 0; b < 8 && row[b] != '\0'; ++b)
                if (row[b] == '#') bits = static_cast<std::uint8_t>(bits | (0x80 >> b));
            font[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] = bits;
        }
    }
    return font;
}

}  // namespace

const Glyph& glyph(unsigned char code) {
    static const std::array<Glyph, 256> font = buildFont();
    return font[code];
}

}  // namespace vorx
