#pragma once
// Lines, box outlines, aspect-corrected circles and the flood fill.

#include "core/screen.h"

namespace vorx {

void drawLine(Screen& s, int x1, int y1, int x2, int y2, int colour = kCurrentColour);
void drawBox(Screen& s, int x1, int y1, int x2, int y2, int colour = kCurrentColour);
void drawCircle(Screen& s, int cx, int cy, float radius, int colour);
// The circle at (cx, cy) and the same circle at (cx + 1, cy), both in one
// colour: exactly what drawing the two one after the other leaves.
void drawCirclePair(Screen& s, int cx, int cy, float radius, int colour);
void floodFill(Screen& s, int x, int y, int paintColour, int borderColour);

}  // namespace vorx
