#pragma once
// Lines, box outlines, aspect-corrected circles and the flood fill.

#include <array>
#include <cstdint>

#include "core/screen.h"

namespace vorx {

void drawLine(Screen& s, int x1, int y1, int x2, int y2, int colour = kCurrentColour);
// The pixels of a line, found once to be painted more than once: painting
// them leaves exactly what drawLine leaves. The trail of a flight is drawn,
// shown for a moment and erased over the same pixels. A line on the screen
// is held as its shape, offsets from its first end point, which depend only
// on where the second end lies from the first: a trail has the same few
// shapes step after step, and tracing a line of the shape held only moves it.
struct LinePixels {
    static constexpr int kGroup = 8;  // offsets come in groups, the last one filled up with its line's end
    // The longer side has at most one pixel per column (320, a whole number
    // of groups).
    std::array<std::int32_t, kScreenWidth> offsets;  // from `base`
    int base = 0;
    int count = 0;  // none when the line lies wholly off the screen
    // The shape held (the second end's distance from the first), if any: a
    // line cut at the screen edges leaves none.
    bool shaped = false;
    int shapeDx = 0, shapeDy = 0;
};
static_assert(kScreenWidth % LinePixels::kGroup == 0);
void traceLine(LinePixels& line, int x1, int y1, int x2, int y2);
void paintLine(Screen& s, const LinePixels& line, int colour = kCurrentColour);
void drawBox(Screen& s, int x1, int y1, int x2, int y2, int colour = kCurrentColour);
void drawCircle(Screen& s, int cx, int cy, float radius, int colour);
// The circle at (cx, cy) and the same circle at (cx + 1, cy), both in one
// colour: exactly what drawing the two one after the other leaves.
void drawCirclePair(Screen& s, int cx, int cy, float radius, int colour);
void floodFill(Screen& s, int x, int y, int paintColour, int borderColour);

}  // namespace vorx
