/*
 * Drives the options screen with scripted keys and checks the settings it leaves behind, the keys
 * it takes and the pixels it draws. Keys are handed to a TestGame's host before the game code
 * runs, so every script must end with a key that leaves the screen. The table test looks at the
 * state after showOptions returns. The drawing tests use feedKeysOneByOne to copy the screen at
 * each wait for a key, and compare those copies with a grid from optionsLayout. The last test
 * enters through runProgram, to cover the way from the title and back.
 */
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/keys.h"
#include "support/screen_text.h"
#include "support/test_game.h"

namespace vorx {
namespace {

const std::string kUp = extendedKey(scan::Up);
const std::string kDown = extendedKey(scan::Down);
const std::string kLeft = extendedKey(scan::Left);
const std::string kRight = extendedKey(scan::Right);
const std::string kEnt = charKey(kEnter);
const std::string kEsc = charKey(kEscape);

std::vector<std::string> repeat(const std::string& key, int n) { return std::vector<std::string>(static_cast<std::size_t>(n), key); }

// Strings the parts together in order. A single key needs braces of its own to count as a part.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// tankCount, humanCount, windOn, hillsPercent, borderSetting, roundsToWin
struct Values {
    int tanks, players, wind, hills, border, rounds;
};
// What a new TestGame starts with. The expected values in the table are worked out from these, so
// a changed default has to be changed here and in the cases that spell the numbers out.
constexpr Values kDefaults{2, 2, 1, 55, 1, 2};

struct OptionCase {
    const char* what;
    std::vector<std::string> keys;
    Values expected;
    // With the default of 0 a case also proves that its last key, and no earlier one, left the
    // screen. In "Escape leaves at once" the Right after Escape stays unread, hence 1.
    std::size_t keysLeft = 0;  // keys still waiting after the screen was left
};

TEST(OptionsScreen, KeysAndLimits) {
    // In the case with fewer tanks, two Rights give 4 tanks, and Down with two Rights gives 4
    // players. Up and two Lefts bring the tanks to 2 and the players with them; the last Right
    // makes 3 tanks but leaves 2 players. The landscape starts at 55, so 10 steps up would reach
    // 105 and stop at 100, and 12 steps down would reach -5 and stop at 0. Exit Options is the
    // seventh line: six Downs reach it and the seventh wraps to the tanks.
    const std::vector<OptionCase> cases = {
        {"Right raises the tanks", {kRight, kEsc}, {3, 2, 1, 55, 1, 2}},
        {"Enter raises like Right", {kEnt, kEsc}, {3, 2, 1, 55, 1, 2}},
        {"tanks stop at 2", {kLeft, kEsc}, kDefaults},
        {"tanks stop at 4", {kRight, kRight, kRight, kEsc}, {4, 2, 1, 55, 1, 2}},
        {"players go down to 0", join({{kDown}, repeat(kLeft, 3), {kEsc}}), {2, 0, 1, 55, 1, 2}},
        {"players stop at the tanks", {kDown, kRight, kEsc}, kDefaults},
        {"fewer tanks take the players down, more tanks do not bring them back",
         {kRight, kRight, kDown, kRight, kRight, kUp, kLeft, kLeft, kRight, kEsc},
         {3, 2, 1, 55, 1, 2}},
        {"Left turns the wind off", {kDown, kDown, kLeft, kLeft, kEsc}, {2, 2, 0, 55, 1, 2}},
        {"Right turns the wind on", {kDown, kDown, kLeft, kRight, kRight, kEsc}, kDefaults},
        {"landscape in steps of 5", {kDown, kDown, kDown, kRight, kEsc}, {2, 2, 1, 60, 1, 2}},
        {"landscape stops at 100", join({repeat(kDown, 3), repeat(kRight, 10), {kEsc}}), {2, 2, 1, 100, 1, 2}},
        {"landscape stops at 0", join({repeat(kDown, 3), repeat(kLeft, 12), {kEsc}}), {2, 2, 1, 0, 1, 2}},
        {"borders stop at Normal", join({repeat(kDown, 4), {kLeft, kEsc}}), kDefaults},
        {"borders stop at Random", join({repeat(kDown, 4), repeat(kRight, 4), {kEsc}}), {2, 2, 1, 55, 4, 2}},
        {"rounds stop at 1", join({repeat(kDown, 5), {kLeft, kLeft, kEsc}}), {2, 2, 1, 55, 1, 1}},
        {"rounds stop at 5", join({repeat(kDown, 5), repeat(kRight, 4), {kEsc}}), {2, 2, 1, 55, 1, 5}},
        {"Up on the first line goes to Exit Options", {kUp, kRight}, kDefaults},
        {"Down on Exit Options goes to the first line", join({repeat(kDown, 7), {kRight, kEsc}}), {3, 2, 1, 55, 1, 2}},
        {"Enter on Exit Options leaves", {kUp, kEnt}, kDefaults},
        {"Left on Exit Options only redraws", {kUp, kLeft, kEsc}, kDefaults},
        {"Escape leaves at once", {kEsc, kRight}, kDefaults, 1},
        {"Escape leaves the tanks alone", {kEsc}, kDefaults},
        {"Escape leaves the landscape alone", {kDown, kDown, kDown, kEsc}, kDefaults},
        {"the letters act as the arrows",
         {charKey('M'), charKey('m'), charKey('p'), charKey('K'), charKey('H'), charKey('k'), charKey('P'), charKey('P'),
          charKey('m'), kEsc},
         {3, 1, 1, 55, 1, 2}},
        {"other keys only redraw",
         {charKey('x'), charKey('5'), extendedKey(scan::F1), charKey('s'), charKey(kTab), extendedKey(scan::Home), kEsc},
         kDefaults},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new game for each case, since settings changed by one would otherwise be the starting
        // point of the next.
        test::TestGame tg;
        Game& g = tg.game;
        for (const auto& k : c.keys) tg.host.pushKey(k);
        showOptions(g);
        const Settings& s = tg.state().settings;
        EXPECT_EQ(s.tankCount, c.expected.tanks);
        EXPECT_EQ(s.humanCount, c.expected.players);
        EXPECT_EQ(s.windOn, c.expected.wind);
        EXPECT_EQ(s.hillsPercent, c.expected.hills);
        EXPECT_EQ(s.borderSetting, c.expected.border);
        EXPECT_EQ(s.roundsToWin, c.expected.rounds);
        EXPECT_EQ(tg.host.keysLeft(), c.keysLeft);
        // Leaving always hands "m" back to the title, on a cleared screen.
        EXPECT_EQ(tg.state().lastKey, "m");
        // A newly made Screen stands for the cleared one.
        EXPECT_EQ(tg.screen().pixels, Screen{}.pixels);
        EXPECT_EQ(tg.screen().cursorRow, 1);
        EXPECT_EQ(tg.screen().cursorColumn, 1);
        // One random colour for the whole visit, however many keys.
        EXPECT_EQ(g.random.draws(), 1u);
    }
}

// ---- the screen, cell by cell ----

struct Cell {
    // Cells that nothing is put into stay blank, so stray pixels anywhere on the screen fail the
    // comparison, not just wrong text.
    char c = ' ';
    int colour = 0;
};
using TextGrid = std::array<std::array<Cell, kTextColumns + 1>, kTextRows + 1>;

// Rows and columns count from 1, as on the game's text screen, which is why the grid has one spare
// row and column. The text does not wrap and no bound is checked: it has to fit between its column
// and the end of the row.
void put(TextGrid& grid, int row, int column, std::string_view text, int colour) {
    for (char ch : text) grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column++)] = {ch, colour};
}

// Every cell must hold its character's glyph: set pixels in the cell's
// colour, all others 0.
void expectCells(const Screen& s, const TextGrid& grid) {
    for (int row = 1; row <= kTextRows; ++row)
        for (int col = 1; col <= kTextColumns; ++col) {
            const Cell& cell = grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
            EXPECT_TRUE(test::cellShows(s, row, col, static_cast<unsigned char>(cell.c), cell.colour));
        }
}

// Hands the keys over one at a time and keeps a copy of the screen each
// time the game waits for the next one.
void feedKeysOneByOne(test::TestGame& tg, std::vector<std::string> keys, std::vector<Screen>& seen) {
    // The hook keeps references, so both the game and the list must live until the run is over. It
    // fires before a key is handed over: seen[0] is the screen before any key and seen[n] the
    // screen after n keys.
    tg.host.onKeyWait = [&tg, &seen] { seen.push_back(tg.screen()); };
    tg.host.feedKeys({keys.begin(), keys.end()});
}

struct Shown {
    int tanks, players;
    const char* wind;
    const char* landscape;  // from column 18
    const char* border;
    int rounds;
    // 1 for the tanks up to 7 for Exit Options.
    int cursorLine;
};

TextGrid optionsLayout(const Shown& v, int colour) {
    TextGrid grid;
    put(grid, 1, 1, "O P T I O N S", 15);
    put(grid, 4, 1, "  Tanks:", colour);
    put(grid, 4, 18, numberText(v.tanks), colour);
    put(grid, 6, 1, "  Players:", colour);
    put(grid, 6, 18, numberText(v.players), colour);
    put(grid, 8, 1, "  Wind:", colour);
    put(grid, 8, 19, v.wind, colour);
    put(grid, 10, 1, "  Landscape: ", colour);
    put(grid, 10, 18, v.landscape, colour);
    put(grid, 12, 1, "  Borders:", colour);
    put(grid, 12, 19, v.border, colour);
    put(grid, 14, 1, "  Rounds To Win: ", colour);
    put(grid, 14, 18, numberText(v.rounds), colour);
    put(grid, 16, 1, "  Exit Options", colour);
    put(grid, 2 * v.cursorLine + 2, 1, "*", 15);
    return grid;
}

TEST(OptionsScreen, ScreenCellByCell) {
    test::TestGame tg;
    Settings& s = tg.state().settings;
    // Every setting differs from its default, so a screen that drew fixed values or defaults would
    // not match.
    s.tankCount = 4;
    s.humanCount = 3;
    s.windOn = 0;
    s.hillsPercent = 100;
    s.borderSetting = 3;
    s.roundsToWin = 5;
    tg.game.random.queueValues({0.25f});  // round(0.25 * 8 + 7) = 9, light blue
    std::vector<Screen> seen;
    // Wind on, landscape down to 95, borders down to Bounce, then leave.
    feedKeysOneByOne(tg, {kDown, kDown, kRight, kDown, kLeft, kDown, kLeft, kEsc}, seen);
    showOptions(tg.game);
    // One copy for each of the 8 keys. This has to be an ASSERT, since the indexes up to 7 used
    // below would otherwise run past the end.
    ASSERT_EQ(seen.size(), 8u);

    {
        SCOPED_TRACE("on entry");
        expectCells(seen[0], optionsLayout({4, 3, "Off", " 100% Hills  ", "Worldwide", 5, 1}, 9));
    }
    {
        SCOPED_TRACE("cursor on the wind line");
        expectCells(seen[2], optionsLayout({4, 3, "Off", " 100% Hills  ", "Worldwide", 5, 3}, 9));
    }
    {
        // Shorter values cover the longer ones in place: "On " over "Off",
        // " 95% Hills  " over " 100% Hills  ", "Bounce   " over "Worldwide";
        // the old "*" rows are blank again.
        SCOPED_TRACE("after the changes");
        // Seven of the eight keys have been taken, so this is the last picture before Escape
        // clears the screen.
        expectCells(seen[7], optionsLayout({4, 3, "On ", " 95% Hills  ", "Bounce   ", 5, 5}, 9));
    }
    EXPECT_EQ(tg.screen().pixels, Screen{}.pixels);
}

TEST(OptionsScreen, OneColourForTheVisit) {
    // round(u * 8 + 7), ties to even, gives 7..15.
    const std::vector<std::pair<float, int>> draws = {
        {0.0f, 7}, {0.0625f, 8}, {0.1875f, 8}, {0.25f, 9}, {0.3125f, 10}, {0.9375f, 14}, {0.99f, 15}};
    // The ties show the rounding: 0.0625 gives 7.5 and 0.1875 gives 8.5, both 8, while 0.3125
    // gives 9.5 and so 10, and 0.9375 gives 14.5 and so 14. 0.99 gives 14.92, which rounds up to
    // 15.
    for (auto [u, colour] : draws) {
        SCOPED_TRACE(testing::Message() << "draw " << u << " colour " << colour);
        test::TestGame tg;
        tg.game.random.queueValues({u});
        std::vector<Screen> seen;
        feedKeysOneByOne(tg, {kDown, kEsc}, seen);
        showOptions(tg.game);
        ASSERT_EQ(seen.size(), 2u);
        // The copy taken after Down is the one compared, so the colour must also hold through a
        // redraw and not just on entry.
        expectCells(seen[1], optionsLayout({2, 2, "On ", " 55% Hills  ", "Normal   ", 2, 2}, colour));
    }
}

// "o" on the title opens the options; leaving them brings the title back, and
// the settings stay for the rest of the run.
TEST(OptionsScreen, OpensFromTheTitleAndReturnsToIt) {
    test::TestGame tg;
    std::vector<Screen> seen;
    // "o" opens the options, Right makes 3 tanks, Escape goes back to the title and "q" ends the
    // program, without which runProgram would wait for more keys.
    feedKeysOneByOne(tg, {charKey('o'), kRight, kEsc, charKey('q')}, seen);
    runProgram(tg.game);
    ASSERT_EQ(seen.size(), 4u);  // title, options twice, title
    const std::string credit = kCreditLine;
    // Centres the line: 20 characters start in column 11, while 21 give 10.5, which rounds to the
    // even 10.
    const int creditColumn = roundHalfEven(21.0 - static_cast<double>(credit.size()) / 2.0);
    // The colour of the credit line is not assumed but read from the screen: the first pixel that
    // is set in text row 22, which covers pixel rows 168 to 175. It gives 0 when the row is empty,
    // so that is ruled out before the text is compared.
    auto creditColour = [&](const Screen& s) {
        for (int x = 0; x < kScreenWidth; ++x)
            for (int y = 168; y < 176; ++y)
                if (s.at(x, y) != 0) return int(s.at(x, y));
        return 0;
    };
    EXPECT_TRUE(test::showsText(seen[1], 1, 1, "O P T I O N S", 15));
    EXPECT_TRUE(test::showsText(seen[2], 1, 1, "O P T I O N S", 15));
    EXPECT_FALSE(test::showsText(seen[3], 1, 1, "O P T I O N S", 15));
    EXPECT_NE(creditColour(seen[3]), 0);
    EXPECT_TRUE(test::showsText(seen[3], 22, creditColumn, credit, creditColour(seen[3])));
    EXPECT_EQ(tg.state().settings.tankCount, 3);
    // All four keys were used, so the "q" was read by the title and not left over.
    EXPECT_EQ(tg.host.keysLeft(), 0u);
}

}  // namespace
}  // namespace vorx
