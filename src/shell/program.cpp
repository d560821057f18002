#include <cstdint>
#include <cstring>

#include "core/colours.h"
#include "core/keys.h"
#include "core/services.h"
#include "match/match.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "weapons/weapons.h"

namespace vorx {

void setStartValues(GameState& s) {
    s.damageFactor = 10;
    s.settings = startSettings();
    const char* names[kMaxTanks + 1] = {"", "Zubel", "Quon", "Ferrik", "Tolva"};
    for (int t = 1; t <= kMaxTanks; ++t) s.tanks[static_cast<std::size_t>(t)].defaultName = names[t];
    for (int t = 1; t <= kMaxTanks; ++t)
        s.tanks[static_cast<std::size_t>(t)].colour = static_cast<std::int16_t>(kFirstTankColour + t - 1);
}

// The title: the word "VORX" printed invisibly (kHiddenInk) on text row 20
// is read back pixel by pixel, and every set pixel becomes a block of the
// logo ten times the size, with a random size and colour.
void showTitle(Game& g) {
    Screen& s = g.screen;
    clearScreen(s);
    setColour(s, kHiddenInk);
    locate(s, 20, 1);
    printText(s, "VORX", true);
    int titleColour = kWhite;
    for (int i = 0; i <= 7; ++i) {
        for (int j = 0; j <= 31; ++j) {
            if (readPixel(s, j, 152 + i) <= kSky) continue;
            int sz = floorToInt(randomUnit(g) * 5.0) - 2;
            int c = floorToInt(randomUnit(g) * 7.0 + 9.0);
            fillBox(s, 10 * j + sz + 3, 10 * i + sz + 25, 10 * j - sz + 13, 10 * i - sz + 35, darkShade(c));
            fillBox(s, 10 * j + sz + 4, 10 * i + sz + 26, 10 * j - sz + 12, 10 * i - sz + 34, c);
            titleColour = c;
        }
    }
    setColour(s, darkShade(titleColour));
    const char* items[3] = {"Start game", "Options", "Quit"};
    for (int k = 0; k < 3; ++k) {
        locate(s, 15 + k, 16);
        printText(s, items[k], true);
    }
    setColour(s, titleColour);
    const char* initials[3] = {"S", "O", "Q"};
    for (int k = 0; k < 3; ++k) {
        locate(s, 15 + k, 16);
        printText(s, initials[k], true);
    }
    printCentred(s, kCreditLine, 22);
    waitKey(g, kFirstPlayer);
}

void runProgram(Game& g) {
    GameState& st = g.state;
    calibrateDelay(g);
    setStartValues(st);
    // The seed is the clock reading's bits, as they lie in memory.
    float clock = clockSeconds(g);
    std::uint32_t seed = 0;
    static_assert(sizeof seed == sizeof clock);
    std::memcpy(&seed, &clock, sizeof seed);
    g.random.seed(seed);
    openScreen(g.screen);
    clearScreen(g.screen);
    loadWeaponTable(st);
    while (true) {
        showTitle(g);
        if (keyIs(st, 'o')) showOptions(g);
        if (keyIs(st, 's')) playMatch(g);
        if (keyIs(st, kEscape) || keyIs(st, 'q')) break;
    }
    clearScreen(g.screen);
}

}  // namespace vorx
