// A match in a link of the first format: the links made before still
// read, and a link that was cut, changed or made up is refused with one
// line. The page's own links, deflated replay files, are the page's test
// (tests/web/links_test.py).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/keys.h"
#include "host/common/key_notation.h"
#include "host/web/share_link.h"

namespace vorx {
namespace {

SharedMatch match(std::uint32_t seed, std::string_view notation) { return {seed, parseKeyNotation(notation)}; }

// Links of format 1 as the page made them before it made deflated replay
// files (format 2, which the page reads with the browser's own inflater):
// they still play.
TEST(ShareLink, LinksOfTheFirstFormatStillRead) {
    struct Case {
        std::string fragment;
        SharedMatch match;
    };
    SharedMatch all{99, {}};
    for (int b = 0x20; b < 0x100; ++b)
        if (b != 0x7F) all.keys.push_back(std::string(1, static_cast<char>(b)));
    const std::vector<Case> cases = {
        {"match=AQAAxZ0cgQ", match(0, "")},
        {"match=Af____8PAQBxXEIM9A", match(4294967295u, "q")},
        {"match=AQcSEXNBbm4NDXgASABIDTQ1DTYwDe8-38o", match(7, "sAnn{Enter}{Enter}x{Up}{Up}{Enter}45{Enter}60{Enter}")},
        // Every named key, a character beyond ASCII, and a long run of one
        // key whose copies overlap what they copy.
        {"match=AZWa7zqeBCoNGwgJAEgAUABLAE0ARwBPAEkAUQBSAFMAOwA_AEQAcwB0AHV7Wm-JIH54_wH_Af8B6gFOs14A",
         match(123456789, "{Enter}{Esc}{Bksp}{Tab}{Up}{Down}{Left}{Right}{Home}{End}{PgUp}{PgDn}{Ins}{Del}"
                          "{F1}{F5}{F10}{CtrlLeft}{CtrlRight}{CtrlEnd}{{Zoë ~" + std::string(500, 'x'))},
        // Every byte a character key may have, in one match.
        {"match=AWPfAX8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0-P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdo"
         "aWprbG1ub3BxcnN0dXZ3eHl6e3x9foCBgoOEhYaHiImKi4yNjo-QkZKTlJWWl5iZmpucnZ6foF6hoqOkpaanqKmqq6ytrq-wsbKztLW2t7i5"
         "uru8vb6_wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t_g4eLj5OXm5-jp6uvs7e7v8PHy8_T19vf4-fr7_P3-_5jJ1sY",
         all},
    };
    for (const Case& c : cases) {
        for (const std::string& given : {c.fragment, "#" + c.fragment}) {
            ShareRead read = readShareFragment(given);
            ASSERT_EQ(read.error, "") << given;
            ASSERT_TRUE(read.value) << given;
            EXPECT_EQ(read.value->seed, c.match.seed);
            EXPECT_EQ(read.value->keys, c.match.keys);
        }
    }
}

TEST(ShareLink, AnEmptyFragmentCarriesNoMatch) {
    for (const char* f : {"", "#"}) {
        ShareRead read = readShareFragment(f);
        EXPECT_EQ(read.error, "");
        EXPECT_FALSE(read.value);
    }
}

TEST(ShareLink, RefusesWithOneLine) {
    const std::string good = "match=AQcSEXNBbm4NDXgASABIDTQ1DTYwDe8-38o";
    const std::string data = good.substr(6);
    std::string flipped = data;
    flipped[data.size() / 2] = flipped[data.size() / 2] == 'A' ? 'B' : 'A';
    struct Case {
        std::string fragment;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"#top", "the address's fragment (after #) is not a match link: it should start with match="},
        {"Match=" + data, "the address's fragment (after #) is not a match link"},
        {"match=", "match= is cut short"},
        {"match=" + data.substr(0, data.size() - 4), "match= is cut short"},
        {"match=" + data.substr(0, 9), "match= is cut short"},
        {"match=" + data.substr(0, data.size() - 1), "match= is"},
        {"match=" + data + "AAAA", "match= is damaged"},
        {"match=" + flipped, "match= is damaged"},
        {"match=" + data.substr(0, 5) + "=" + data.substr(6), "match= holds \"=\" at character 6, which no match link has"},
        {"match=" + data.substr(0, 3) + "%20" + data.substr(3), "match= holds \"%\" at character 4"},
        {"match=ab\ncd", "match= holds byte 10 at character 3"},
        // A later format; a seed beyond 32 bits; more keys than allowed.
        {"match=AgAAAAAA", "match= of format 2 is a deflated replay file, which the page inflates before reading"},
        {"match=AwAAAAAA", "match= is of format 3, which this page does not read (it reads 1 and 2)"},
        {"match=AYCAgIAQ", "match= holds a seed beyond 4294967295"},
        {"match=AQCBgEAAAA", "match= holds more keys than any match takes"},
    };
    for (const Case& c : cases) {
        ShareRead read = readShareFragment(c.fragment);
        EXPECT_FALSE(read.value) << c.fragment;
        EXPECT_EQ(read.error.substr(0, c.error.size()), c.error) << c.fragment << " gave " << read.error;
        EXPECT_EQ(read.error.find('\n'), std::string::npos) << c.fragment;
    }
}

// Made-up links whose check is right but whose keys or copies are wrong:
// built byte by byte here, the way the writer lays them out.
std::string madeUp(const std::vector<std::uint8_t>& afterLength, const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> bytes{1, 5, static_cast<std::uint8_t>(raw.size())};
    bytes.insert(bytes.end(), afterLength.begin(), afterLength.end());
    std::uint32_t h = 2166136261u;
    for (std::uint8_t b : raw) h = (h ^ b) * 16777619u;
    for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<std::uint8_t>(h >> s));
    static constexpr char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out = "match=";
    std::uint32_t bits = 0;
    int count = 0;
    for (std::uint8_t b : bytes) {
        bits = (bits << 8) | b;
        count += 8;
        while (count >= 6) out.push_back(k[(bits >> (count -= 6)) & 63]);
    }
    if (count > 0) out.push_back(k[(bits << (6 - count)) & 63]);
    return out;
}

TEST(ShareLink, RefusesKeysAndCopiesThatCannotBe) {
    struct Case {
        std::vector<std::uint8_t> ops, raw;
        std::string error;
    };
    const std::vector<Case> cases = {
        // The layout itself is read: three literal bytes.
        {{2, 's', 'a', 'b'}, {'s', 'a', 'b'}, ""},
        {{1, 's', 0x01}, {'s', 0x01}, "match= holds a key that no keyboard gives (code 1)"},
        {{1, 's', 0x7F}, {'s', 0x7F}, "match= holds a key that no keyboard gives (code 127)"},
        {{1, 0, 0x01}, {0, 0x01}, "match= holds an extended key that no keyboard gives"},
        {{0, 0}, {0}, "match= holds an extended key that no keyboard gives"},
        // A copy from before the start, a copy of nothing, a copy or a
        // literal run past the length given.
        {{0, 's', 0x80, 2}, {'s', 's', 's', 's'}, "match= is damaged"},
        {{0, 's', 0x80, 0}, {'s', 's', 's', 's'}, "match= is damaged"},
        {{0, 's', 0x81, 1}, {'s', 's', 's', 's'}, "match= is damaged"},
        {{4, 's', 's', 's', 's', 's'}, {'s', 's', 's', 's'}, "match= is damaged"},
        // A copy that overlaps what it copies is a run.
        {{0, 's', 0x80, 1}, {'s', 's', 's', 's'}, ""},
    };
    for (const Case& c : cases) {
        ShareRead read = readShareFragment(madeUp(c.ops, c.raw));
        EXPECT_EQ(read.error.substr(0, c.error.size()), c.error) << read.error;
        EXPECT_EQ(read.value.has_value(), c.error.empty()) << read.error;
        if (read.value) {
            EXPECT_EQ(read.value->keys.size(), c.raw.size());
        }
    }
}

}  // namespace
}  // namespace vorx
