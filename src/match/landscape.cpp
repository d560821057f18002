#include "core/draw.h"
#include "core/services.h"
#include "match/match.h"

namespace vorx {

namespace {

constexpr int kHighestVertex = 41;
constexpr int kLowestVertex = 189;

}  // namespace

// The surface is a chain of straight lines, each vertex 10..60 columns to
// the right of the one before and at most hillsPercent rows above or below
// it, until a vertex lies at or past the right edge. The fill from the
// bottom-left corner spreads only between pixels sharing an edge, so it
// cannot slip through the diagonal steps of the line: it paints exactly the
// ground below the surface and nothing of the sky.
void generateLandscape(Game& g, int fillColour, int lineColour) {
    Screen& s = g.screen;
    const int hills = g.state.settings.hillsPercent;
    clearScreen(s);
    int prevX = 0;
    int prevY = roundHalfEven(static_cast<double>(randomUnit(g)) * 80.0 + 100.0);
    while (true) {
        int x = roundHalfEven(prevX + static_cast<double>(randomUnit(g)) * 50.0 + 10.0);
        int y;
        // Drawn again from the same previous vertex until it lies on the
        // playing field; the previous height is always a possible result.
        do {
            y = roundHalfEven(prevY + static_cast<double>(randomUnit(g)) * (2.0 * hills) - hills);
        } while (y < kHighestVertex || y > kLowestVertex);
        drawLine(s, x, y, prevX, prevY, lineColour);
        prevX = x;
        prevY = y;
        if (x >= kScreenRight) break;
    }
    floodFill(s, 0, kScreenBottom, fillColour, lineColour);
}

}  // namespace vorx
