#pragma once
// The game's icon, the window's and the page's: its own tank picture, enlarged.

#include <cstdint>
#include <vector>

namespace vorx {

struct IconImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // row by row, 4 bytes a pixel, unpremultiplied
};

// The picture of tank 1 as drawTank draws it (7 x 4 pixels), each pixel a
// block size/8 wide and 1.2 times as tall, centred on a transparent square
// of `size` x `size` (size 8 or more).
IconImage tankIcon(int size);

}  // namespace vorx
