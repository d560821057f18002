// The page's icon (src/host/web/icon.svg, from which the build draws its
// PNG icons) is the game's own icon, the window's: the tank picture in its
// colours, block for block.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/common/tank_icon.h"

namespace vorx {
namespace {

// The icon at 64 x 64 as SVG rectangles: each run of one colour along a
// row, joined with the same run on the rows below it.
std::string iconSvg() {
    const int size = 64;
    IconImage icon = tankIcon(size);
    auto at = [&](int x, int y) { return &icon.rgba[static_cast<std::size_t>((y * size + x) * 4)]; };
    auto same = [&](int x1, int y1, int x2, int y2) {
        const std::uint8_t *a = at(x1, y1), *b = at(x2, y2);
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
    };
    std::vector<bool> done(static_cast<std::size_t>(size * size));
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 64\" width=\"64\" height=\"64\" "
           "shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (done[static_cast<std::size_t>(y * size + x)] || at(x, y)[3] == 0) continue;
            int w = 1;
            while (x + w < size && same(x, y, x + w, y)) ++w;
            int h = 1;
            auto rowMatches = [&](int row) {
                for (int k = 0; k < w; ++k)
                    if (!same(x, y, x + k, row)) return false;
                return (x == 0 || !same(x, y, x - 1, row)) && (x + w == size || !same(x, y, x + w, row));
            };
            while (y + h < size && rowMatches(y + h)) ++h;
            for (int r = y; r < y + h; ++r)
                for (int k = 0; k < w; ++k) done[static_cast<std::size_t>(r * size + x + k)] = true;
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%02x%02x%02x", at(x, y)[0], at(x, y)[1], at(x, y)[2]);
            svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << w << "\" height=\"" << h << "\" fill=\""
                << colour << "\"/>\n";
        }
    svg << "</svg>\n";
    return svg.str();
}

TEST(PageIcon, IsTheGamesOwnIcon) {
    std::ifstream in(std::string(VORX_SOURCE_DIR) + "/src/host/web/icon.svg", std::ios::binary);
    ASSERT_TRUE(in) << "src/host/web/icon.svg is missing";
    std::ostringstream file;
    file << in.rdbuf();
    std::string expected = iconSvg();
    EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 3) << "the icon drew nothing";
    EXPECT_EQ(file.str(), expected) << "src/host/web/icon.svg should be, as the tank picture draws it now:\n"
                                    << expected;
}

}  // namespace
}  // namespace vorx
