/*
 * Turns a screen of palette indices into PGM bytes in memory or a PNG on disk, and writes byte
 * strings to files; both file writers report failure by throwing InputError with the shown path.
 */
#include "host/script/script_output.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <vector>

#include "core/palette.h"
#include "host/common/input_file.h"
#include "host/common/input_error.h"

namespace vorx {

namespace {

std::string reason() { return std::strerror(errno); }

}  // namespace

std::string pgmImage(const Screen& s) {
    std::string out = "P5\n" + std::to_string(kScreenWidth) + " " + std::to_string(kScreenHeight) + "\n255\n";
    out.append(reinterpret_cast<const char*>(s.pixels.data()), s.pixels.size());
    return out;
}

void writePng(const Screen& s, const std::string& path) {
    // The screen's own indices with the palette as the PNG's colour map: the
    // colours are exactly the displayed ones and no pixel is lost.
    std::array<png_byte, 256 * 3> colourMap{};
    const auto& palette = displayPalette();
    // Entry 2 fills bytes 6, 7 and 8. The palette may hold at most 256 entries; slots it leaves
    // unfilled stay black.
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colourMap[3 * i] = palette[i].r;
        colourMap[3 * i + 1] = palette[i].g;
        colourMap[3 * i + 2] = palette[i].b;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    // The row stride counts components, and a colour-mapped pixel has one, so it equals the width.
    if (!png_image_write_to_file(&image, path.c_str(), 0, s.pixels.data(), kScreenWidth, colourMap.data())) {
        std::string message = image.message;
        png_image_free(&image);
        throw InputError(shownPath(path), message);
    }
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw InputError(shownPath(path), reason());
    bool failed = std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size();
    // The reason is taken before fclose, which may change errno.
    std::string why = failed ? reason() : "";
    // Buffered bytes may reach the disk only here, so closing can be the first step to fail. The
    // file is closed even after a failed write, whose earlier reason is kept.
    if (std::fclose(f) != 0 && !failed) {
        failed = true;
        why = reason();
    }
    if (failed) throw InputError(shownPath(path), why);
}

}  // namespace vorx
