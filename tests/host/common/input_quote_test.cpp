// How a message quotes bad input: visible, as typed, and short.

#include <gtest/gtest.h>

#include <string>

#include "host/common/input_quote.h"

namespace vorx {
namespace {

TEST(InputQuote, ShowsEveryByteAsTypedAndCutsAfterFortyCharacters) {
    struct Case {
        std::string text, quoted;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"5", "\"5\""},
        {"5\n", "\"5\\n\""},
        {"a\r\tb", "\"a\\r\\tb\""},
        {std::string("\0\x01\x1F\x7F", 4), "\"\\x00\\x01\\x1F\\x7F\""},
        // UTF-8 shows as itself; a control character of the upper range,
        // a byte outside a character and a cut character do not.
        {"Zo\xC3\xABl \xE2\x96\x91", "\"Zo\xC3\xABl \xE2\x96\x91\""},
        {"\xC2\x85", "\"\\xC2\\x85\""},
        {"a\xFF" "b", "\"a\\xFFb\""},
        {"\xE2\x96", "\"\\xE2\\x96\""},
        {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},  // a surrogate is no character
        // Forty characters, not bytes, and no ellipsis when nothing is cut.
        {std::string(40, 'a'), "\"" + std::string(40, 'a') + "\""},
        {std::string(41, 'a'), "\"" + std::string(40, 'a') + "...\""},
        {std::string(1000000, '\n'), "\"" + [] {
             std::string s;
             for (int i = 0; i < 40; ++i) s += "\\n";
             return s;
         }() + "...\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteInput(c.text), c.quoted) << c.quoted;
    std::string accents;
    for (int i = 0; i < 41; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(showInput(accents), accents.substr(0, 80) + "...");
    EXPECT_EQ(showInput("abcdef", 3), "abc...");
}

}  // namespace
}  // namespace vorx
