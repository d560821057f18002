#pragma once
// The picture scaled to its rectangle in the window on the processor, the
// way frame_layout.h describes: as if enlarged by whole numbers with hard
// pixel edges and then smoothly scaled down to the rectangle, each output
// pixel taking the enlarged image at its centre between the two nearest
// enlarged pixels on each axis. Where those two are copies of one picture
// pixel, which is nearly everywhere, the output is that pixel's colour
// exactly; only where two picture pixels meet is one output pixel mixed.

#include <cstdint>
#include <span>
#include <vector>

#include "host/sdl/frame_layout.h"
#include "host/sdl/picture.h"

namespace vorx {

class SharpScaler {
public:
    // Sets the rectangle's size and enlargement (a no-op when unchanged).
    void resize(const FrameLayout& layout);

    // Writes the scaled picture, `layout.height` rows of `layout.width`
    // colours, each row `pitch` colours after the one before.
    void scale(std::span<const std::uint32_t, kPicturePixels> picture, std::uint32_t* out, int pitch);

    // Where one output column or row takes its colour from: picture pixels
    // `from` and `to`, and the share of `to` in 256ths (0 when they are one).
    struct Tap {
        int from = 0, to = 0;
        std::uint32_t share = 0;
    };
    static std::vector<Tap> taps(int shown, int native, int enlargement);

private:
    int width_ = 0, height_ = 0, scaleX_ = 0, scaleY_ = 0;
    std::vector<Tap> columns_, rows_;
    std::vector<std::uint32_t> across_;  // each picture row scaled across
};

}  // namespace vorx
