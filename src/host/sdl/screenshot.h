#pragma once
// F12 in the window: the screen saved as a 320 x 200 PNG in the palette's
// colours, in the player's pictures folder, named for the moment it was
// taken.

#include <ctime>
#include <functional>
#include <string>

#include "core/screen.h"

namespace vorx {

// Where screenshots go: $XDG_PICTURES_DIR, from the environment or else as
// the desktop's user-dirs.dirs sets it (either only when that folder
// exists), else ~/Pictures when it is a folder, else the current folder.
// `env` reads the environment.
std::string screenshotFolder(const std::function<const char*(const char*)>& env);
// "vorx-<date>-<time>.png" for a local time, e.g. vorx-20261221-101500.png.
std::string screenshotName(const std::tm& local);

// Saves the screen and prints the path on standard output; a failed write
// says why on standard error. Returns the same in a line short enough for
// the window's title. Never throws: the game goes on either way.
std::string saveScreenshot(const Screen& screen);

}  // namespace vorx
