#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/font.h"
#include "core/keys.h"
#include "core/numeric.h"
#include "core/services.h"
#include "shell/shell.h"
#include "support/screen_text.h"
#include "support/test_game.h"

namespace vorx {
namespace {

// A set pixel of the hidden word: row i (0..7) and column j (0..31).
struct WordPixel {
    int i, j;
};

// The set pixels of "VORX" in the font, in the order the logo reads them:
// row by row from the top, left to right within a row.
std::vector<WordPixel> wordPixels() {
    std::vector<WordPixel> out;
    const char* word = "VORX";
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 32; ++j)
            if (glyph(static_cast<unsigned char>(word[j / 8]))[static_cast<std::size_t>(i)] & (0x80 >> (j % 8)))
                out.push_back({i, j});
    return out;
}

// Random values that make a block come out with size s (-2..2) and
// bright colour c (9..15): floor(v * 5) - 2 = s and floor(v * 7 + 9) = c.
float sizeValue(int s) { return single((s + 2 + 0.5) / 5.0); }
float colourValue(int c) { return single((c - 9 + 0.5) / 7.0); }

// Blocks for every set pixel but the last with size `s` and colour `c`, then
// the last block with `lastS` and `lastC`.
std::deque<float> blockValues(int s, int c, int lastS, int lastC) {
    std::deque<float> v;
    std::size_t n = wordPixels().size();
    for (std::size_t k = 0; k + 1 < n; ++k) {
        v.push_back(sizeValue(s));
        v.push_back(colourValue(c));
    }
    v.push_back(sizeValue(lastS));
    v.push_back(colourValue(lastC));
    return v;
}

using test::cellShows;

// One title with the given random values queued; the key only lets
// showTitle return.
struct Title : test::TestGame {
    explicit Title(const std::deque<float>& values = {}) {
        game.random.queueValues(values);
        host.pushKey(" ");
        showTitle(game);
    }
};

TEST(TitleScreen, HiddenWordIsInColour16OnRow20) {
    Title t;
    const char* word = "VORX";
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(cellShows(t.screen(), 20, k + 1, word[k], 16));
    for (int y = 152; y < 160; ++y)
        for (int x = 32; x < kScreenWidth; ++x) ASSERT_EQ(readPixel(t.screen(), x, y), 0) << x << "," << y;
}

// Each block takes its two values in turn: give block k colour 9 + k mod 7
// and the smallest size, so no block covers another, and every block must
// show its own colour. Reading the word column by column, or drawing a
// third value anywhere, puts the wrong colour on almost every block.
TEST(TitleScreen, TwoDrawsPerSetPixelInLoopOrder) {
    std::vector<WordPixel> px = wordPixels();
    std::deque<float> values;
    for (std::size_t k = 0; k < px.size(); ++k) {
        values.push_back(sizeValue(2));
        values.push_back(colourValue(9 + static_cast<int>(k % 7)));
    }
    Title t(values);
    EXPECT_EQ(t.game.random.draws(), 2 * px.size());
    for (std::size_t k = 0; k < px.size(); ++k) {
        int c = 9 + static_cast<int>(k % 7);
        int cx = 10 * px[k].j + 8, cy = 10 * px[k].i + 30;  // the block's centre
        EXPECT_EQ(readPixel(t.screen(), cx, cy), c) << "block " << k;
        EXPECT_EQ(readPixel(t.screen(), cx - 3, cy - 3), c - 8) << "frame of block " << k;
    }
}

TEST(TitleScreen, DrawsFromTheGeneratorTwicePerSetPixel) {
    Title t;
    EXPECT_EQ(t.game.random.draws(), 2 * wordPixels().size());
}

// The last block drawn lies over its earlier neighbours, so its squares show
// whole. It belongs to the last set pixel of the word, row 6, column 30 (the
// right foot of the X), centred on (308, 90). Size -2 gives an outer square
// of side 15 and an inner one of 13; size 2 gives 7 and 5.
TEST(TitleScreen, BlockSquaresAtTheSizeExtremes) {
    std::vector<WordPixel> px = wordPixels();
    ASSERT_EQ(px.back().i, 6);
    ASSERT_EQ(px.back().j, 30);
    struct Case {
        int s;
        int left, top, right, bottom;  // the outer square, inclusive
    };
    const Case cases[] = {{-2, 301, 83, 315, 97}, {2, 305, 87, 311, 93}};
    for (const Case& k : cases) {
        // Every other block in light blue (frame 1), the last in white (frame 7).
        Title t(blockValues(2, 9, k.s, 15));
        for (int y = k.top - 3; y <= k.bottom + 3; ++y) {
            for (int x = k.left - 3; x <= k.right + 3; ++x) {
                bool outer = x >= k.left && x <= k.right && y >= k.top && y <= k.bottom;
                bool inner = x > k.left && x < k.right && y > k.top && y < k.bottom;
                int p = readPixel(t.screen(), x, y);
                if (inner)
                    ASSERT_EQ(p, 15) << "s " << k.s << " at " << x << "," << y;
                else if (outer)
                    ASSERT_EQ(p, 7) << "s " << k.s << " at " << x << "," << y;
                else
                    ASSERT_TRUE(p != 15 && p != 7) << "s " << k.s << " at " << x << "," << y << " is " << p;
            }
        }
    }
}

// The logo keeps to pixel rows 23..107; besides it only the menu (text rows
// 15..17), the hidden word (row 20) and the credit line (row 22) are drawn.
TEST(TitleScreen, LogoStaysWithinRows23To107) {
    auto check = [](const Screen& s, const char* what) {
        for (int y = 0; y < kScreenHeight; ++y) {
            int textRow = y / 8 + 1;
            bool allowed = (y >= 23 && y <= 107) || (textRow >= 15 && textRow <= 17) || textRow == 20 ||
                           textRow == 22;
            if (allowed) continue;
            for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(readPixel(s, x, y), 0) << what << " at " << x << "," << y;
        }
    };
    // The largest blocks everywhere: the top row of blocks reaches row 23.
    Title largest(blockValues(-2, 9, -2, 9));
    check(largest.screen(), "largest blocks");
    bool top = false;
    for (int x = 0; x < kScreenWidth; ++x) top = top || readPixel(largest.screen(), x, 23) != 0;
    EXPECT_TRUE(top);
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        test::TestGame t;
        t.game.random.lockSeed(seed);
        t.host.pushKey(" ");
        showTitle(t.game);
        check(t.screen(), "random blocks");
    }
}

// The menu words in the dark shade of the last block's colour with their
// initials in the bright shade, and the credit line centred on row 22 in the
// bright shade. The last block's colour decides, not the first's: the other
// blocks are drawn in light green.
TEST(TitleScreen, MenuAndCreditLineTakeTheLastBlocksColour) {
    const std::string credit = kCreditLine;
    ASSERT_FALSE(credit.empty());
    ASSERT_LE(credit.size(), 40u);
    const int creditColumn = roundHalfEven(21.0 - static_cast<double>(credit.size()) / 2.0);
    for (int titleColour : {9, 15}) {
        Title t(blockValues(0, 10, 0, titleColour));
        const char* items[3] = {"Start game", "Options", "Quit"};
        for (int k = 0; k < 3; ++k) {
            std::string item = items[k];
            EXPECT_TRUE(cellShows(t.screen(), 15 + k, 16, item[0], titleColour));
            for (std::size_t n = 1; n < item.size(); ++n)
                EXPECT_TRUE(cellShows(t.screen(), 15 + k, 16 + static_cast<int>(n), item[n], titleColour - 8));
        }
        for (int col = 1; col <= kTextColumns; ++col) {
            int n = col - creditColumn;
            char ch = (n >= 0 && n < static_cast<int>(credit.size())) ? credit[static_cast<std::size_t>(n)] : ' ';
            EXPECT_TRUE(cellShows(t.screen(), 22, col, ch, titleColour));
        }
    }
}

// The whole program on the headless host, from start-up.
struct Program {
    HeadlessHost host;
    Game game{host};
};

bool screenIsBlank(const Screen& s) {
    for (auto p : s.pixels)
        if (p != 0) return false;
    return true;
}

TEST(MainLoop, QuitKeysClearTheScreenAndEndTheProgram) {
    // Page Down arrives as NUL and "Q", and the title reads only the last
    // character, lower-cased: it ends the program like "q".
    const std::string keys[] = {"q", "Q", charKey(kEscape), extendedKey(scan::PgDn)};
    const std::size_t titleDraws = 2 * wordPixels().size();
    for (const std::string& key : keys) {
        Program p;
        p.host.pushKey(key);
        EXPECT_NO_THROW(runProgram(p.game));
        EXPECT_EQ(p.host.keysTaken(), 1u);
        EXPECT_EQ(p.game.random.draws(), titleDraws);  // one title was drawn ...
        EXPECT_TRUE(screenIsBlank(p.game.screen));     // ... and cleared away
        EXPECT_EQ(p.host.console(), "\nCompensating for fast cpus...\n");
    }
}

// Any other key draws the title again with new blocks.
TEST(MainLoop, OtherKeysRedrawTheTitleWithNewBlocks) {
    const std::string keys[] = {" ", "x", extendedKey(scan::Up)};
    const std::size_t titleDraws = 2 * wordPixels().size();
    for (const std::string& key : keys) {
        Program p;
        std::vector<std::vector<std::uint8_t>> titles;  // the screen at each wait for a key
        p.host.keySource = [&]() -> std::optional<std::string> {
            titles.emplace_back(p.game.screen.pixels.begin(), p.game.screen.pixels.end());
            if (titles.size() == 1) return key;
            return std::nullopt;
        };
        try {
            runProgram(p.game);
            ADD_FAILURE() << "the program ended after a key that should redraw the title";
        } catch (const HostStop& stop) {
            EXPECT_EQ(stop.reason, StopReason::WaitingForKey);
        }
        ASSERT_EQ(titles.size(), 2u);
        EXPECT_EQ(p.game.random.draws(), 2 * titleDraws);
        auto band = [](const std::vector<std::uint8_t>& px, int y0, int y1) {
            return std::vector<std::uint8_t>(px.begin() + y0 * kScreenWidth, px.begin() + (y1 + 1) * kScreenWidth);
        };
        // The same hidden word both times, different blocks.
        EXPECT_EQ(band(titles[0], 152, 159), band(titles[1], 152, 159));
        EXPECT_NE(band(titles[0], 23, 107), band(titles[1], 23, 107));
    }
}

TEST(MainLoop, StartUpSetsTheStartValuesAndLoadsTheWeapons) {
    Program p;
    p.host.pushKey("q");
    runProgram(p.game);
    const GameState& s = p.game.state;
    EXPECT_EQ(s.damageFactor, 10);
    EXPECT_EQ(s.settings.tankCount, 2);
    EXPECT_EQ(s.settings.humanCount, 2);
    EXPECT_EQ(s.settings.windOn, 1);
    EXPECT_EQ(s.settings.hillsPercent, 55);
    EXPECT_EQ(s.settings.borderSetting, 1);
    EXPECT_EQ(s.settings.roundsToWin, 2);
    const char* names[] = {"Zubel", "Quon", "Ferrik", "Tolva"};
    for (int t = 1; t <= 4; ++t) {
        EXPECT_EQ(s.tanks[static_cast<std::size_t>(t)].defaultName, names[t - 1]);
        EXPECT_EQ(s.tanks[static_cast<std::size_t>(t)].colour, t + 1);
    }
    for (int w = 1; w <= kWeaponCount; ++w) EXPECT_FALSE(s.weapons[static_cast<std::size_t>(w)].name.empty()) << w;
    // The delay was measured on a clock that did not move: 10 / 0.0001.
    EXPECT_FLOAT_EQ(s.speedFactor, 100000.0f);
}

}  // namespace
}  // namespace vorx
