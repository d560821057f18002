#include "core/tank_picture.h"

#include "core/draw.h"

namespace vorx {

// The tank picture, 7 columns by 4 rows standing on its track line:
//
//   . . C C C . .    turret   (y - 3)
//   C C C C C C C    body     (y - 2)   the centre is the sensing pixel
//   C 17 C 16 C 18 C body    (y - 1)   with three dark wheels
//   . C C C C C .    track    (y)
//
// Erasing sets the same pixels to sky. A destroyed tank is neither drawn nor
// erased: its last picture stays on the screen as solid wreckage.
void drawTank(Game& g, int tank, TankView view) {
    const Tank& t = g.state.tanks[static_cast<std::size_t>(tank)];
    if (t.health <= 0) return;
    Screen& s = g.screen;
    const bool drawn = view == TankView::Drawn;
    int colour = drawn ? t.colour : 0;
    setColour(s, colour);
    // Wholly on the screen, the 22 pixels are written directly: tanks are
    // erased and drawn again at every step of a fall and around every
    // settling. The version moves as the six drawing calls below move it.
    if (t.x - 3 >= 0 && t.x + 3 < kScreenWidth && t.y - 3 >= 0 && t.y < kScreenHeight) {
        const auto c = static_cast<std::uint8_t>(colour);
        std::uint8_t* const turret = &s.pixels[static_cast<std::size_t>((t.y - 3) * kScreenWidth + t.x)];
        std::uint8_t* const body = turret + kScreenWidth;
        std::uint8_t* const wheels = body + kScreenWidth;
        std::uint8_t* const track = wheels + kScreenWidth;
        for (int i = -1; i <= 1; ++i) turret[i] = c;
        for (int i = -3; i <= 3; ++i) body[i] = wheels[i] = c;
        for (int i = -2; i <= 2; ++i) track[i] = c;
        wheels[0] = drawn ? 16 : 0;
        wheels[-2] = drawn ? 17 : 0;
        wheels[2] = drawn ? 18 : 0;
        s.version += 6;
        return;
    }
    drawLine(s, t.x - 1, t.y - 3, t.x + 1, t.y - 3, colour);
    fillBox(s, t.x - 3, t.y - 1, t.x + 3, t.y - 2, colour);
    drawLine(s, t.x - 2, t.y, t.x + 2, t.y, colour);
    setPixel(s, t.x, t.y - 1, drawn ? 16 : 0);
    setPixel(s, t.x - 2, t.y - 1, drawn ? 17 : 0);
    setPixel(s, t.x + 2, t.y - 1, drawn ? 18 : 0);
}

}  // namespace vorx
