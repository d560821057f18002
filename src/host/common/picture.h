#pragma once
// The picture a window shows: the screen's palette indices in their colours,
// with the blinking caret of typed input drawn on top. The caret exists only
// in the picture; the game's pixels never hold it.

#include <cstdint>
#include <span>

#include "core/screen.h"

namespace vorx {

inline constexpr int kPicturePixels = kScreenWidth * kScreenHeight;

// Colours as 0xAARRGGBB, alpha opaque.
std::uint32_t pictureColour(int index);

// Fills `out` (320 x 200, row by row) from the screen; when `caretShown` and
// the screen has its caret on, the bottom two pixel rows of the caret's text
// cell are painted in the current colour.
void composePicture(const Screen& screen, bool caretShown, std::span<std::uint32_t, kPicturePixels> out);

}  // namespace vorx
