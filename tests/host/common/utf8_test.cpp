/*
 * Holds the decoder to the exact byte length and character, or to 0 for malformed bytes, then
 * sends the encoder's output back through that same decoder.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/common/utf8.h"

namespace vorx {
namespace {

TEST(Utf8, DecodesOnlyWellFormedCharacters) {
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t length;  // 0: not a character
        char32_t c;
    };
    // C0 AF carries the bits of 0x2F, a slash that fits in one byte, so the longer form must give
    // 0; F4 90 80 80 works out to 0x110000, one past the last character.
    const Case cases[] = {
        {"ASCII", "A", 1, U'A'},
        {"two bytes", "\xC3\xA9", 2, U'\u00E9'},
        {"three bytes", "\xE2\x96\x91", 3, U'\u2591'},
        {"four bytes", "\xF0\x9F\x98\x80", 4, U'\U0001F600'},
        {"the last character", "\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
        {"overlong slash", "\xC0\xAF", 0, 0},
        {"overlong two-byte lead", "\xC1\xBF", 0, 0},
        {"overlong in three bytes", "\xE0\x80\xAF", 0, 0},
        {"overlong in four bytes", "\xF0\x80\x80\xAF", 0, 0},
        {"a surrogate", "\xED\xA0\x80", 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"a continuation byte alone", "\x80", 0, 0},
        {"cut short", "\xE2\x96", 0, 0},
        {"broken by a plain character", "\xC3(", 0, 0},
    };
    for (const Case& c : cases) {
        char32_t got = 0;
        EXPECT_EQ(decodeUtf8(c.bytes, 0, got), c.length) << c.what;
        if (c.length > 0) {
            EXPECT_EQ(got, c.c) << c.what;
        }
    }
    char32_t got = 0;
    EXPECT_EQ(decodeUtf8("ab", 2, got), 0u);  // past the end
}

TEST(Utf8, EncodingReadsBackAsTheSameCharacter) {
    // U+07FF is the last character in two bytes and U+0800 the first in three, so a misplaced
    // length boundary shows here.
    for (char32_t c : {U'\0', U'~', U'\u0080', U'\u07FF', U'\u0800', U'\u2591', U'\uFFFF', U'\U00010000',
                       U'\U0010FFFF'}) {
        std::string bytes;
        appendUtf8(bytes, c);
        char32_t back = 0;
        // Matching the whole size shows that no encoded byte was left over.
        EXPECT_EQ(decodeUtf8(bytes, 0, back), bytes.size()) << static_cast<unsigned>(c);
        EXPECT_EQ(back, c);
    }
}

}  // namespace
}  // namespace vorx
