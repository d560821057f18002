#pragma once
// The picture a page shows, made as the window makes its own: the screen in
// its colours, scaled on the processor to the 4:3 rectangle the page has for
// it (frame_layout.h, sharp_scaler.h). The page copies only the part that
// changed onto its canvas, so a frame costs the browser one small copy and
// never a scaling of its own. The caret is not in these pixels: the page
// draws it on top.

#include <cstdint>
#include <vector>

#include "core/screen.h"
#include "host/common/frame_layout.h"
#include "host/common/picture.h"
#include "host/common/sharp_scaler.h"

namespace vorx {

class WebPicture {
public:
    // The rectangle for a box of `width` x `height` device pixels; the whole
    // picture is made afresh on the next frame (a resized canvas is blank).
    const FrameLayout& layout(int width, int height);
    const FrameLayout& current() const { return layout_; }

    // Brings the scaled picture up to date with `screen`: the part of the
    // rectangle that changed, empty when nothing did.
    SharpScaler::Area frame(const Screen& screen);

    // The scaled picture, `current().width` colours a row, each as a canvas
    // holds it (red, green, blue, alpha bytes).
    const std::uint32_t* pixels() const { return scaled_.data(); }

    // A colour as the canvas holds it, little-endian: 0xAABBGGRR.
    static std::uint32_t canvasColour(int index);

private:
    FrameLayout layout_;
    SharpScaler scaler_;
    std::vector<std::uint32_t> picture_ = std::vector<std::uint32_t>(kPicturePixels);
    std::vector<std::uint32_t> scaled_;
};

}  // namespace vorx
