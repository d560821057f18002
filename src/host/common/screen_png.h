#pragma once
// The screen as a PNG of 320 x 200 pixels in its palette's colours: the
// runner's --png output and the window's screenshots.

#include <stdexcept>
#include <string>

#include "core/screen.h"

namespace vorx {

// Throws std::runtime_error ("cannot write PATH: why") when the file
// cannot be written.
void writeScreenPng(const Screen& s, const std::string& path);

}  // namespace vorx
