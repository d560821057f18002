/*
 * Decodes and encodes single characters by hand, and builds the test for printable text on the
 * decoder. A length of 0 is the one sign of failure throughout.
 */
#include "host/common/utf8.h"

namespace vorx {

// The bytes E2 82 AC start with c = 2, then give 0x82 and 0x20AC. `c` may be overwritten even when
// the result is 0, so go by the result first.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& c) {
    if (i >= text.size()) return 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = at(i);
    if (b < 0x80) {
        c = b;
        return 1;
    }
    std::size_t n;
    char32_t lowest;
    // C0 and C1 could only begin an overlong form, so they are refused at once.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2, c = b & 0x1F, lowest = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, c = b & 0x0F, lowest = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, c = b & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (at(i + k) & 0x3F);
    }
    // E0 80 AF decodes to 0x2F, below 0x800, and is refused as overlong.
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

std::size_t printableCharacterAt(std::string_view text, std::size_t i) {
    if (i >= text.size()) return 0;
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) return b >= 0x20 && b < 0x7F ? 1 : 0;
    char32_t c = 0;
    std::size_t n = decodeUtf8(text, i, c);
    // A failed decode may leave any value in `c`, but `n` is then 0 either way.
    return c >= 0xA0 ? n : 0;
}

// Empty text counts as printable.
bool isPrintableText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = printableCharacterAt(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// U+00E9 becomes C3 A9. The value is not checked, so it must be a valid character.
void appendUtf8(std::string& out, char32_t c) {
    auto byte = [&](char32_t v) { out.push_back(static_cast<char>(v)); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

}  // namespace vorx
