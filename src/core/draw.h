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
// on where the second end lies from the first. A trail's steps mostly
// alternate between two shapes, so the last two are kept, and tracing a
// line of a shape held only moves it.
struct LinePixels {
    static constexpr int kGroup = 8;  // offsets are painted in groups, the last one filled up with the line's end
    struct Shape {
        // The longer side has at most one pixel per column, and a whole
        // group fits after the last pixel.
        std::array<std::int32_t, kScreenWidth + kGroup> offsets;
        int count = 0;  // none when the line lies wholly off the screen
        // A line cut at the screen edges holds its screen offsets, a shape
        // that fits nowhere else.
        bool moves = false;
        int dx = 0, dy = 0;  // the second end's distance from the first
    };
    std::array<Shape, 2> shapes;
    int current = 0;  // the shape of the line traced last
    int base = 0;     // where its first end point lies on the screen
    const Shape& shape() const { return shapes[static_cast<std::size_t>(current)]; }
};
void traceLine(LinePixels& line, int x1, int y1, int x2, int y2);
void paintLine(Screen& s, const LinePixels& line, int colour = kCurrentColour);
void drawBox(Screen& s, int x1, int y1, int x2, int y2, int colour = kCurrentColour);
void drawCircle(Screen& s, int cx, int cy, float radius, int colour);
// The circle at (cx, cy) and the same circle at (cx + 1, cy), both in one
// colour: exactly what drawing the two one after the other leaves.
void drawCirclePair(Screen& s, int cx, int cy, float radius, int colour);
void floodFill(Screen& s, int x, int y, int paintColour, int borderColour);

}  // namespace vorx
