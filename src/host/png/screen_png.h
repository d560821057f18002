#pragma once
// The screen as a 320 x 200 PNG file: the screen's own palette indices with
// the displayed palette as the image's colour map, so the colours are
// exactly the ones shown and no pixel is lost. The runner's --png and the
// window's F12 write it; libpng does the writing, which is why this is a
// folder of its own beside host/common (which takes the standard library
// only, so that the page builds it) rather than a part of it.

#include <string>

#include "core/screen.h"

namespace vorx {

// Writes `screen` to `path`; "" when written, else libpng's reason.
std::string writeScreenPng(const Screen& screen, const std::string& path);

}  // namespace vorx
