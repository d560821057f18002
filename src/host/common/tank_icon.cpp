#include "host/common/tank_icon.h"

#include "core/game.h"
#include "core/palette.h"
#include "core/tank_picture.h"
#include "shell/shell.h"

namespace vorx {

namespace {

// drawTank only draws; a host that does nothing is all it needs.
class PictureOnlyHost : public Host {
public:
    std::string takeKey() override { return ""; }
    void waitForKey(const Screen&, int) override {}
    void waitDelay(double, const Screen&) override {}
    TimeOfDay timeOfDay() override { return {}; }
    void consoleWrite(std::string_view) override {}
    void bell() override {}
};

}  // namespace

IconImage tankIcon(int size) {
    PictureOnlyHost host;
    Game g{host};
    setStartValues(g.state);
    openScreen(g.screen);
    Tank& t = g.state.tanks[1];
    t.health = 100;
    t.x = 3;
    t.y = 3;
    drawTank(g, 1, TankView::Drawn);

    IconImage icon;
    icon.width = icon.height = size;
    icon.rgba.assign(static_cast<std::size_t>(size * size * 4), 0);
    int cellW = size / 8;
    int cellH = (cellW * 6 + 2) / 5;  // 1.2 times as tall, rounded
    int left = (size - 7 * cellW) / 2, top = (size - 4 * cellH) / 2;
    const auto& palette = displayPalette();
    // The picture was drawn on a cleared screen: only its own pixels are
    // set, the rest of its box stays sky and the icon transparent there.
    for (int py = 0; py < 4; ++py)
        for (int px = 0; px < 7; ++px) {
            int index = readPixel(g.screen, px, py);
            if (index == 0) continue;
            const Rgb& c = palette[static_cast<std::size_t>(index)];
            for (int y = top + py * cellH; y < top + (py + 1) * cellH; ++y)
                for (int x = left + px * cellW; x < left + (px + 1) * cellW; ++x) {
                    auto* p = &icon.rgba[static_cast<std::size_t>((y * size + x) * 4)];
                    p[0] = c.r;
                    p[1] = c.g;
                    p[2] = c.b;
                    p[3] = 255;
                }
        }
    return icon;
}

}  // namespace vorx
