#pragma once
// The palette indices the game draws with, named once. 0..15 are the PC's
// sixteen colours, where 8 more than a dark colour is its bright shade;
// the rest are entries of the 256-colour palette (core/palette.h).

namespace vorx {

inline constexpr int kSky = 0;      // black: the sky, erased pixels, cleared text cells
inline constexpr int kDirt = 6;     // brown: dirt bombs' rings, the Tower of Power
inline constexpr int kYellow = 14;  // the round's "Press any key to start..."
inline constexpr int kWhite = 15;   // headings, prompts, the "*" marks, the flash of a blast
// Black like the sky, but not 0: the title's word, printed invisibly and
// read back pixel by pixel.
inline constexpr int kHiddenInk = 16;
// The tank's three dark wheels, left to right: 17, 16, 18.
inline constexpr int kWheelLeft = 17;
inline constexpr int kWheelMiddle = 16;
inline constexpr int kWheelRight = 18;
inline constexpr int kGaugeFrame = 20;   // the wind gauge's frame
inline constexpr int kGaugeNeedle = 26;  // and its needle

// Tank t (1..4) is drawn in colour t + 1: green, cyan, red, magenta.
inline constexpr int kFirstTankColour = 2;

// The bright shade of a dark PC colour (1..7), and back.
constexpr int brightShade(int colour) { return colour + 8; }
constexpr int darkShade(int colour) { return colour - 8; }

}  // namespace vorx
