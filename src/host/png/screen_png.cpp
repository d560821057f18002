/*
 * Flattens the display palette into a byte table and passes it with the screen's pixel indices to
 * libpng's simplified write call, turning failure into text.
 */
#include "host/png/screen_png.h"

#include <png.h>

#include <array>
#include <cstring>

#include "core/palette.h"

namespace vorx {

std::string writeScreenPng(const Screen& s, const std::string& path) {
    // Entries past the palette's end stay black; the table must hold all 256 entries declared
    // below.
    std::array<png_byte, 256 * 3> colourMap{};
    const auto& palette = displayPalette();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colourMap[3 * i] = palette[i].r;
        colourMap[3 * i + 1] = palette[i].g;
        colourMap[3 * i + 2] = palette[i].b;
    }
    png_image image;
    // libpng requires the opaque pointer to be null beforehand.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    if (png_image_write_to_file(&image, path.c_str(), 0, s.pixels.data(), kScreenWidth, colourMap.data())) return "";
    std::string message = image.message;
    png_image_free(&image);
    // An empty reason would read as success, so failure always returns some text.
    return message.empty() ? "cannot be written" : message;
}

}  // namespace vorx
