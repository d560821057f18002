#include "core/tank_picture.h"

#include "core/colours.h"
#include "core/draw.h"

namespace vorx {

// The tank picture, 7 columns by 4 rows standing on its track line:
//
//   . . C C C . .    turret   (y - 3)
//   C C C C C C C    body     (y - 2)   the centre is the sensing pixel
//   C L C M C R C    body     (y - 1)   with three dark wheels
//   . C C C C C .    track    (y)
//
// C is the tank's colour, L, M and R the wheel colours (core/colours.h).
// Erasing sets the same pixels to sky. A destroyed tank is neither drawn nor
// erased: its last picture stays on the screen as solid wreckage.
void drawTank(Game& g, int tank, TankView view) {
    const Tank& t = g.state.tanks[static_cast<std::size_t>(tank)];
    if (t.health <= 0) return;
    Screen& s = g.screen;
    const bool drawn = view == TankView::Drawn;
    int colour = drawn ? t.colour : kSky;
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
        wheels[0] = static_cast<std::uint8_t>(drawn ? kWheelMiddle : kSky);
        wheels[-2] = static_cast<std::uint8_t>(drawn ? kWheelLeft : kSky);
        wheels[2] = static_cast<std::uint8_t>(drawn ? kWheelRight : kSky);
        s.version += 6;
        return;
    }
    drawLine(s, t.x - 1, t.y - 3, t.x + 1, t.y - 3, colour);
    fillBox(s, t.x - 3, t.y - 1, t.x + 3, t.y - 2, colour);
    drawLine(s, t.x - 2, t.y, t.x + 2, t.y, colour);
    setPixel(s, t.x, t.y - 1, drawn ? kWheelMiddle : kSky);
    setPixel(s, t.x - 2, t.y - 1, drawn ? kWheelLeft : kSky);
    setPixel(s, t.x + 2, t.y - 1, drawn ? kWheelRight : kSky);
}

}  // namespace vorx
