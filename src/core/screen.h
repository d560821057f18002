#pragma once
// The 320 x 200 screen of palette indices, with text in 40 x 25 cells of
// 8 x 8 pixels on the same pixels. The screen is game data: terrain, tanks
// and hits are decided by reading pixels back, so a pixel always reads back
// exactly the index last written to it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/colours.h"

namespace vorx {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenRight = kScreenWidth - 1;    // the last column
inline constexpr int kScreenBottom = kScreenHeight - 1;  // the last row
inline constexpr int kTextColumns = 40;
inline constexpr int kTextRows = 25;
inline constexpr int kCurrentColour = -1;  // "no colour given": use the current colour

struct Screen {
    std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
    int cursorRow = 1;     // 1..25
    int cursorColumn = 1;  // 1..41; 41 means the row is full
    int colour = kWhite;   // the current colour
    bool isOpen = false;
    // Where typed input goes next: hosts that show the screen draw a caret
    // there on the picture only, never into the pixels the game reads.
    bool caretOn = false;
    int caretRow = 1, caretColumn = 1;
    std::uint64_t version = 0;  // grows with every change, so a host knows when to redraw

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * kScreenWidth + x)]; }
};

void openScreen(Screen& s);
void clearScreen(Screen& s);
void setColour(Screen& s, int colour);
void locate(Screen& s, int row, int column);
void printText(Screen& s, std::string_view text, bool lineBreak);
void printNumber(Screen& s, int n, bool lineBreak);
void printTab(Screen& s, int column);
std::string numberText(int n);
void fillBox(Screen& s, int x1, int y1, int x2, int y2, int colour = kCurrentColour);
// Off the screen nothing is set and every pixel reads -1. Inline: a flight
// and a falling tank read a pixel every step.
inline void setPixel(Screen& s, int x, int y, int colour);
inline int readPixel(const Screen& s, int x, int y);
inline int readPixel(const Screen& s, float x, float y);  // rounded to the nearest pixel

// The game's own small text services.
void printCentred(Screen& s, std::string_view text, int row);
void clearTextRow(Screen& s, int row);

}  // namespace vorx

#include "core/numeric.h"

inline void vorx::setPixel(Screen& s, int x, int y, int colour) {
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
    s.pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>(colour);
    ++s.version;
}

inline int vorx::readPixel(const Screen& s, int x, int y) {
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return -1;
    return s.at(x, y);
}

inline int vorx::readPixel(const Screen& s, float x, float y) { return readPixel(s, toPixel(x), toPixel(y)); }
