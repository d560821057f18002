// Writes the game's icon, the tank picture of the window icon, as a PNG of
// the given size: make_icon SIZE OUT.png. Run by the build for the desktop
// entry, so the installed icon is always the window's own.

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "host/common/tank_icon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon SIZE OUT.png\n");
        return 2;
    }
    int size = std::atoi(argv[1]);
    if (size < 8 || size > 1024) {
        std::fprintf(stderr, "make_icon: size must be 8..1024\n");
        return 2;
    }
    vorx::IconImage icon = vorx::tankIcon(size);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(icon.width);
    image.height = static_cast<png_uint_32>(icon.height);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, argv[2], 0, icon.rgba.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[2], image.message);
        return 1;
    }
    return 0;
}
