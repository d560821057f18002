#pragma once
// The fixed default palette of the VGA 256-colour mode.

#include <array>
#include <cstdint>

namespace vorx {

struct Rgb {
    std::uint8_t r, g, b;
};

// The 256 entries as 6-bit DAC values (0..63), as the VGA holds them.
extern const std::array<Rgb, 256> kPaletteDac;

// The same palette converted to 8 bits per channel for display.
const std::array<Rgb, 256>& displayPalette();

}  // namespace vorx
