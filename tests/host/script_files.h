#pragma once
// Helpers for the script runner's tests: a scratch folder per test
// (support/scratch_dir.h) and a PNG reader built on libpng itself, so the runner's files are checked by
// a reader that is not the runner's own writer.

#include <png.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "support/whole_file.h"

namespace vorx::test {

struct RgbImage {
    bool ok = false;
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // three bytes per pixel, rows top to bottom
    const std::uint8_t* at(unsigned x, unsigned y) const { return &rgb[3 * (y * width + x)]; }
};

inline RgbImage readPngRgb(const std::string& path) {
    RgbImage out;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    out.ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return out;
}

}  // namespace vorx::test
