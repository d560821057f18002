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

#include "host/common/frame_layout.h"
#include "host/common/picture.h"

namespace vorx {

class SharpScaler {
public:
    // Sets the rectangle's size and enlargement (a no-op when unchanged).
    void resize(const FrameLayout& layout);
    // The output holds nothing yet (a new texture): all of it is written next.
    void forget() { whole_ = true; }

    // A part of the output: columns [x, x + width), rows [y, y + height).
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The part of the output that shows picture pixels changed since the
    // last scale() (all of it after resize() or forget()). Most frames
    // change only a little.
    Area changed(std::span<const std::uint32_t, kPicturePixels> picture) const;

    // Writes that part of the scaled picture: `area.height` rows of
    // `area.width` colours from `out`, each row `pitch` colours after the
    // one before. The output outside the area must hold what it held.
    void scale(std::span<const std::uint32_t, kPicturePixels> picture, Area area, std::uint32_t* out, int pitch);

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
    std::vector<std::uint32_t> last_;    // the picture last scaled
    bool whole_ = true;
};

}  // namespace vorx
