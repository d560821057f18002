#pragma once
// Lines, box outlines, aspect-corrected circles and the flood fill.

#include <array>
#include <cstdint>

#include "core/screen.h"

namespace vorx {

void drawLine(Screen& s, int x1, int y1, int x2, int y2, int colour = kCurrentColour);
// The pixels of a line, found once to be painted more than once: painting
// them leaves exactly what drawLine leaves. The trail of a flight is drawn,
// shown for a moment and erased over the same pixels.
struct LinePixels {
    static constexpr int kGroup = 8;  // offsets come in groups, the last one filled up with its line's end
    // The longer side has at most one pixel per column (320, a whole number
    // of groups).
    std::array<std::uint16_t, kScreenWidth> offsets;
    int count = 0;  // none when the line lies wholly off the screen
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
