#include <gtest/gtest.h>

#include <string>

#include "host/common/cp437.h"

namespace vorx {
namespace {

TEST(CodePage437, HighBytesBecomeTheirUnicodeCharacters) {
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"Zubel", "Zubel"},
        {"\x80\x81\x82", "\xC3\x87\xC3\xBC\xC3\xA9"},  // Ç ü é
        {"\x9E\x9F", "\xE2\x82\xA7\xC6\x92"},          // ₧ ƒ
        {"\xB0\xC5\xDB", "\xE2\x96\x91\xE2\x94\xBC\xE2\x96\x88"},  // ░ ┼ █
        {"\xE0\xE1\xEA", "\xCE\xB1\xC3\x9F\xCE\xA9"},  // α ß Ω
        {"\xFE\xFF", "\xE2\x96\xA0\xC2\xA0"},          // ■ and the no-break space
        // Control codes and DEL stay what they are.
        {std::string("\x01\x1b\x7f\0", 4), std::string("\x01\x1b\x7f\0", 4)},
    };
    for (const Case& c : cases) EXPECT_EQ(cp437ToUtf8(c.bytes), c.utf8);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(cp437FromUnicode(cp437ToUnicode(static_cast<unsigned char>(b))), b);
    EXPECT_EQ(cp437FromUnicode(0x20AC), -1);
}

}  // namespace
}  // namespace vorx
