#include "core/palette.h"

namespace vorx {

namespace {

// One block of 24 hues of the VGA default palette, running from blue through
// magenta, red, yellow, green and cyan back towards blue. `lv` holds the five
// component levels of the block, from "off" to full.
constexpr void hueBlock(std::array<Rgb, 256>& p, int start, const int (&lv)[5]) {
    auto c = [&](int i) { return static_cast<std::uint8_t>(lv[i]); };
    const int pattern[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
    };
    for (int i = 0; i < 24; ++i)
        p[static_cast<std::size_t>(start + i)] = Rgb{c(pattern[i][0]), c(pattern[i][1]), c(pattern[i][2])};
}

constexpr std::array<Rgb, 256> buildDac() {
    std::array<Rgb, 256> p{};
    // 0..15: the sixteen standard PC colours.
    const int pc[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
    };
    for (int i = 0; i < 16; ++i)
        p[static_cast<std::size_t>(i)] = Rgb{static_cast<std::uint8_t>(pc[i][0]), static_cast<std::uint8_t>(pc[i][1]),
                                             static_cast<std::uint8_t>(pc[i][2])};
    // 16..31: grey ramp from black to white.
    const int grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) {
        auto v = static_cast<std::uint8_t>(grey[i]);
        p[static_cast<std::size_t>(16 + i)] = Rgb{v, v, v};
    }
    // 32..247: three intensities, each with three saturations of 24 hues.
    const int levels[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},  // high intensity
        {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},  // medium
        {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},  // low
    };
    for (int b = 0; b < 9; ++b) hueBlock(p, 32 + 24 * b, levels[b]);
    // 248..255 stay black.
    return p;
}

}  // namespace

const std::array<Rgb, 256> kPaletteDac = buildDac();

const std::array<Rgb, 256>& displayPalette() {
    static const std::array<Rgb, 256> rgb = [] {
        std::array<Rgb, 256> out{};
        auto widen = [](std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
        for (std::size_t i = 0; i < 256; ++i)
            out[i] = Rgb{widen(kPaletteDac[i].r), widen(kPaletteDac[i].g), widen(kPaletteDac[i].b)};
        return out;
    }();
    return rgb;
}

}  // namespace vorx
