// The picture the page copies onto its canvas: the screen's colours in the
// canvas's byte order, at the rectangle's size, and after the first frame
// only the part that changed.
#include <gtest/gtest.h>

#include <cstring>

#include "core/palette.h"
#include "core/screen.h"
#include "host/web/web_picture.h"

namespace vorx {
namespace {

// The colour at output pixel (x, y) as bytes in memory: red, green, blue, alpha.
std::array<std::uint8_t, 4> bytesAt(const WebPicture& p, int x, int y) {
    std::array<std::uint8_t, 4> b{};
    std::memcpy(b.data(), p.pixels() + y * p.current().width + x, 4);
    return b;
}

TEST(WebPicture, TheScreenInTheCanvassByteOrderAtTheRectanglesSize) {
    Screen screen;
    openScreen(screen);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) setPixel(screen, x, y, static_cast<std::uint8_t>((x / 8 + y / 8) % 256));
    WebPicture picture;
    // A box wider than 4:3: bars left and right, the picture 4:3 and whole.
    const FrameLayout& f = picture.layout(1000, 480);
    EXPECT_EQ(f.height, 480);
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.x, 180);
    EXPECT_EQ(f.y, 0);
    SharpScaler::Area all = picture.frame(screen);
    EXPECT_EQ((std::array<int, 4>{all.x, all.y, all.width, all.height}), (std::array<int, 4>{0, 0, 640, 480}));
    // At twice the size across and 2.4 times down, the middle of each
    // pixel's block is that pixel's colour exactly.
    for (int y : {0, 57, 199})
        for (int x : {0, 100, 319}) {
            const Rgb& c = displayPalette()[screen.pixels[static_cast<std::size_t>(y * kScreenWidth + x)]];
            auto b = bytesAt(picture, 2 * x + 1, static_cast<int>((y + 0.5) * 2.4));
            EXPECT_EQ(b, (std::array<std::uint8_t, 4>{c.r, c.g, c.b, 255})) << x << "," << y;
        }
    // Nothing changed: nothing to copy. One pixel changed: only around it.
    SharpScaler::Area none = picture.frame(screen);
    EXPECT_EQ(none.width * none.height, 0);
    setPixel(screen, 160, 100, 15);
    SharpScaler::Area one = picture.frame(screen);
    EXPECT_GT(one.width * one.height, 0);
    EXPECT_LE(one.width, 4);
    EXPECT_LE(one.height, 5);
    EXPECT_LE(one.x, 320);
    EXPECT_GE(one.x + one.width, 322);
    EXPECT_EQ(bytesAt(picture, 321, static_cast<int>(100.5 * 2.4))[0], displayPalette()[15].r);
    // A new size (a resized canvas is blank) is made whole again.
    picture.layout(320, 240);
    SharpScaler::Area again = picture.frame(screen);
    EXPECT_EQ((std::array<int, 4>{again.x, again.y, again.width, again.height}), (std::array<int, 4>{0, 0, 320, 240}));
}

}  // namespace
}  // namespace vorx
