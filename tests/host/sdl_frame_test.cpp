// The shape and size of the picture in the window, and the caret on it.
#include <gtest/gtest.h>

#ifdef VORX_WITH_SDL_HOST

#include <array>
#include <memory>
#include <vector>

#include "core/palette.h"
#include "core/screen.h"
#include "host/common/frame_layout.h"
#include "host/common/picture.h"
#include "host/common/sharp_scaler.h"
#include "host/common/tank_icon.h"

namespace vorx {
namespace {

struct LayoutCase {
    int outW, outH;
    int x, y, w, h, scaleX, scaleY;
};

TEST(FrameLayout, FourToThreeCentredWithWholeEnlargementAtOrAbove) {
    const std::vector<LayoutCase> cases = {
        // An exact multiple: 3 across, 3.6 down, enlarged 3 x 4.
        {960, 720, 0, 0, 960, 720, 3, 4},
        // Exactly 2 x 2.4 at 640 x 480.
        {640, 480, 0, 0, 640, 480, 2, 3},
        // A wide desktop: bars left and right, 1440 = 4.5 x 320, 1080 = 5.4 x 200.
        {1920, 1080, 240, 0, 1440, 1080, 5, 6},
        // A tall window: bars above and below.
        {1000, 1000, 0, 125, 1000, 750, 4, 4},
        // 4:3 of an odd height rounds to the nearest width.
        {2000, 301, 799, 0, 401, 301, 2, 2},
        // Smaller than the screen itself: enlarged once, scaled down.
        {200, 150, 0, 0, 200, 150, 1, 1},
        // A 4K desktop: 9 x 10.8.
        {3840, 2160, 480, 0, 2880, 2160, 9, 11},
        // Nothing to draw into.
        {0, 600, 0, 0, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        FrameLayout f = layoutFrame(c.outW, c.outH);
        SCOPED_TRACE(::testing::Message() << c.outW << " x " << c.outH);
        EXPECT_EQ(f.x, c.x);
        EXPECT_EQ(f.y, c.y);
        EXPECT_EQ(f.width, c.w);
        EXPECT_EQ(f.height, c.h);
        EXPECT_EQ(f.scaleX, c.scaleX);
        EXPECT_EQ(f.scaleY, c.scaleY);
    }
}

TEST(FrameLayout, OpensAtAComfortableWholeMultiple) {
    struct Case {
        int desktopW, desktopH, w, h;
    };
    const std::vector<Case> cases = {
        {1920, 1050, 960, 720},    // 4/5 of 1050 is 840: three times 240
        {2560, 1400, 1280, 960},   // four times
        {1366, 728, 640, 480},     // a small laptop: twice
        {640, 480, 320, 240},      // never smaller than the screen's own size
        {3840, 2100, 2240, 1680},  // seven times
    };
    for (const auto& c : cases) {
        WindowSize s = comfortableWindowSize(c.desktopW, c.desktopH);
        EXPECT_EQ(s.width, c.w) << c.desktopW << " x " << c.desktopH;
        EXPECT_EQ(s.height, c.h) << c.desktopW << " x " << c.desktopH;
    }
}

// Where each output column or row takes its colour: in order, from one
// picture pixel or two neighbours, each picture pixel covering its share.
TEST(SharpScaler, TapsCoverThePictureEvenlyAndMixOnlyNeighbours) {
    struct Case {
        int shown, native;
    };
    for (const Case c : std::vector<Case>{{960, 320}, {720, 200}, {1440, 320}, {1080, 200}, {401, 320}, {200, 320}}) {
        SCOPED_TRACE(::testing::Message() << c.native << " shown as " << c.shown);
        const int enlargement = (c.shown + c.native - 1) / c.native;  // as layoutFrame chooses it
        auto taps = SharpScaler::taps(c.shown, c.native, enlargement);
        ASSERT_EQ(taps.size(), static_cast<std::size_t>(c.shown));
        std::vector<double> cover(static_cast<std::size_t>(c.native), 0);
        int mixed = 0;
        for (std::size_t i = 0; i < taps.size(); ++i) {
            const auto& t = taps[i];
            ASSERT_GE(t.from, 0);
            ASSERT_LT(t.to, c.native);
            ASSERT_TRUE(t.to == t.from || t.to == t.from + 1) << i;
            ASSERT_EQ(t.share == 0, t.to == t.from) << i;
            ASSERT_LT(t.share, 256u) << i;
            if (i > 0) {
                ASSERT_GE(t.from, taps[i - 1].from) << i;
            }
            mixed += t.share != 0;
            cover[static_cast<std::size_t>(t.from)] += (256.0 - t.share) / 256;
            cover[static_cast<std::size_t>(t.to)] += t.share / 256.0;
        }
        const double each = static_cast<double>(c.shown) / c.native;
        if (c.shown % c.native == 0) {
            // A whole multiple is a plain enlargement: nothing mixed.
            EXPECT_EQ(mixed, 0);
            for (std::size_t i = 0; i < taps.size(); ++i) {
                ASSERT_EQ(taps[i].from, static_cast<int>(i) / (c.shown / c.native)) << i;
            }
        } else if (c.shown > c.native) {
            // Only where two pixels meet, at most once at each meeting.
            EXPECT_LE(mixed, c.native - 1);
        }
        // Inside the picture (the first and last pixel also take the edges'
        // rounding) each pixel covers its share of the output.
        for (std::size_t p = 1; p + 1 < cover.size(); ++p) ASSERT_NEAR(cover[p], each, 0.5) << "pixel " << p;
    }
}

// A frame scaled only where the picture changed must be the frame scaled
// afresh: changes at the corners and edges, a lone pixel, a box, a column.
TEST(SharpScaler, ScalingOnlyTheChangesGivesTheWholeFrame) {
    auto picture = std::make_unique<std::array<std::uint32_t, kPicturePixels>>();
    std::uint32_t seed = 1;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (auto& p : *picture) p = 0xFF000000u | (next() >> 8);
    auto paint = [&](int x0, int y0, int x1, int y1) {
        const std::uint32_t colour = 0xFF000000u | (next() >> 8);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) (*picture)[static_cast<std::size_t>(y * kScreenWidth + x)] = colour;
    };
    for (auto [w, h] : std::vector<std::pair<int, int>>{{960, 720}, {1440, 1080}, {401, 301}}) {
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        const FrameLayout f = layoutFrame(w, h);
        std::vector<std::uint32_t> kept(static_cast<std::size_t>(f.width * f.height)), fresh(kept.size());
        SharpScaler running;
        running.resize(f);
        running.scale(*picture, running.changed(*picture), kept.data(), f.width);
        EXPECT_EQ(running.changed(*picture).width, 0);  // nothing new
        const int changes[][4] = {{0, 0, 0, 0}, {319, 199, 319, 199}, {150, 90, 150, 90},
                                  {40, 30, 120, 70}, {200, 0, 200, 199}, {0, 120, 319, 121}};
        for (const auto& c : changes) {
            paint(c[0], c[1], c[2], c[3]);
            SharpScaler::Area a = running.changed(*picture);
            ASSERT_GT(a.width * a.height, 0);
            EXPECT_LT(a.width * a.height, f.width * f.height / 2 + f.width * 4) << "the area of " << c[0] << "," << c[1];
            running.scale(*picture, a, kept.data() + a.y * f.width + a.x, f.width);
            SharpScaler whole;
            whole.resize(f);
            whole.scale(*picture, whole.changed(*picture), fresh.data(), f.width);
            ASSERT_EQ(kept, fresh) << "after painting " << c[0] << "," << c[1] << " to " << c[2] << "," << c[3];
        }
    }
}

class PictureTest : public ::testing::Test {
protected:
    Screen screen;
    std::unique_ptr<std::array<std::uint32_t, kPicturePixels>> picture =
        std::make_unique<std::array<std::uint32_t, kPicturePixels>>();
    std::uint32_t at(int x, int y) const { return (*picture)[static_cast<std::size_t>(y * kScreenWidth + x)]; }
    static std::uint32_t rgb(int index) {
        const Rgb& c = displayPalette()[static_cast<std::size_t>(index)];
        return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
};

TEST_F(PictureTest, ShowsEveryPixelInItsPaletteColour) {
    for (int i = 0; i < kPicturePixels; ++i) screen.pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    composePicture(screen, true, *picture);
    for (int i = 0; i < kPicturePixels; i += 97)
        ASSERT_EQ((*picture)[static_cast<std::size_t>(i)], rgb(i * 7 % 256)) << "pixel " << i;
}

TEST_F(PictureTest, CaretUnderlinesItsCellOnThePictureOnly) {
    openScreen(screen);
    screen.pixels[static_cast<std::size_t>(8 * 9 * kScreenWidth + 8 * 4)] = 9;  // in row 10, column 5, top left
    screen.caretOn = true;
    screen.caretRow = 10;
    screen.caretColumn = 5;
    setColour(screen, 14);
    const auto before = screen.pixels;

    composePicture(screen, true, *picture);
    // Text row 10 is pixel rows 72..79, column 5 pixel columns 32..39.
    for (int y = 72; y < 80; ++y)
        for (int x = 31; x <= 40; ++x) {
            bool underline = y >= 78 && x >= 32 && x <= 39;
            std::uint32_t expected = underline ? rgb(14) : rgb(screen.at(x, y));
            ASSERT_EQ(at(x, y), expected) << x << "," << y;
        }
    EXPECT_EQ(screen.pixels, before);

    // Blinked off, or with the caret off, the picture is the screen alone.
    composePicture(screen, false, *picture);
    EXPECT_EQ(at(35, 79), rgb(0));
    screen.caretOn = false;
    composePicture(screen, true, *picture);
    EXPECT_EQ(at(35, 79), rgb(0));
}

TEST_F(PictureTest, CaretAfterAFullRowWaitsInTheLastCell) {
    openScreen(screen);
    screen.caretOn = true;
    screen.caretRow = 25;
    screen.caretColumn = 41;
    composePicture(screen, true, *picture);
    EXPECT_EQ(at(319, 199), rgb(15));
    EXPECT_EQ(at(312, 198), rgb(15));
    EXPECT_EQ(at(311, 199), rgb(0));
}

// The icon is tank 1's picture: turret, body with three wheels, track.
TEST(TankIcon, IsTheTankPictureEnlarged) {
    const char* picture[4] = {
        "..CCC..",
        "CCCCCCC",
        "C1C0C2C",
        ".CCCCC.",
    };
    auto colourOf = [](char c) -> int {
        switch (c) {
        case 'C': return 2;  // tank 1's colour
        case '0': return 16;
        case '1': return 17;
        case '2': return 18;
        default: return -1;
        }
    };
    IconImage icon = tankIcon(64);
    ASSERT_EQ(icon.width, 64);
    ASSERT_EQ(icon.height, 64);
    ASSERT_EQ(icon.rgba.size(), std::size_t{64 * 64 * 4});
    // Blocks 8 wide and 10 tall (1.2 times), 56 x 40 centred: from (4, 12).
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t* p = &icon.rgba[static_cast<std::size_t>((y * 64 + x) * 4)];
            int px = (x - 4) / 8, py = (y - 12) / 10;
            bool inside = x >= 4 && x < 60 && y >= 12 && y < 52;
            int colour = inside ? colourOf(picture[py][px]) : -1;
            if (colour < 0) {
                ASSERT_EQ(p[3], 0) << x << "," << y;
                continue;
            }
            const Rgb& c = displayPalette()[static_cast<std::size_t>(colour)];
            ASSERT_EQ(p[3], 255) << x << "," << y;
            ASSERT_EQ(p[0], c.r) << x << "," << y;
            ASSERT_EQ(p[1], c.g) << x << "," << y;
            ASSERT_EQ(p[2], c.b) << x << "," << y;
        }
}

}  // namespace
}  // namespace vorx

#endif
