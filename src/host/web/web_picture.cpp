/*
 * Keeps a scaled copy of the game's screen in canvas colours and reports which rectangle of it
 * changed. layout() must come first, as it sizes the buffer; each frame() then converts the
 * screen's palette indices and rescales just the changed area.
 */
#include "host/web/web_picture.h"

#include <algorithm>
#include <array>
#include <span>

#include "core/palette.h"

namespace vorx {

namespace {

std::array<std::uint32_t, 256> buildCanvasColours() {
    std::array<std::uint32_t, 256> c{};
    const auto& p = displayPalette();
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = 0xFF000000u | (std::uint32_t{p[i].b} << 16) | (std::uint32_t{p[i].g} << 8) | p[i].r;
    return c;
}

}  // namespace

// The table is built on first use; masking keeps an index such as 256 inside it, as 0.
std::uint32_t WebPicture::canvasColour(int index) {
    static const std::array<std::uint32_t, 256> colours = buildCanvasColours();
    return colours[static_cast<std::size_t>(index & 0xFF)];
}

const FrameLayout& WebPicture::layout(int width, int height) {
    FrameLayout f = layoutFrame(std::max(width, 1), std::max(height, 1));
    if (f.width != layout_.width || f.height != layout_.height || f.scaleX != layout_.scaleX ||
        f.scaleY != layout_.scaleY)
        scaled_.assign(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height), 0xFF000000u);
    layout_ = f;
    scaler_.resize(layout_);
    // Without this an unchanged screen would report no change, leaving a resized canvas blank.
    scaler_.forget();
    return layout_;
}

SharpScaler::Area WebPicture::frame(const Screen& screen) {
    if (scaled_.empty()) return {};
    for (std::size_t i = 0; i < screen.pixels.size(); ++i) picture_[i] = canvasColour(screen.pixels[i]);
    std::span<const std::uint32_t, kPicturePixels> picture(picture_.data(), kPicturePixels);
    SharpScaler::Area area = scaler_.changed(picture);
    if (area.width <= 0 || area.height <= 0) return {};
    // The target is the area's top-left pixel: at x 5, y 2 in a 640-wide picture, offset 2 * 640 +
    // 5 = 1285.
    scaler_.scale(picture, area,
                  scaled_.data() + static_cast<std::size_t>(area.y) * static_cast<std::size_t>(layout_.width) +
                      static_cast<std::size_t>(area.x),
                  layout_.width);
    return area;
}

}  // namespace vorx
