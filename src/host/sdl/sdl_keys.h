#pragma once
// How the keys of today's keyboards reach the game as the keys of a PC:
// printable characters come from SDL's text input (so shift and layout are
// honoured), everything else from key presses mapped to PC codes.

#include <SDL.h>

#include <string>
#include <vector>

namespace vorx {

// The game keys of one piece of UTF-8 text input, one character each;
// characters without a printable code page 437 code are dropped.
std::vector<std::string> keysFromText(const char* utf8);

// The game key of a key press that is not typed text: Enter, Escape,
// Backspace and Tab as their codes, the cursor and function keys as NUL plus
// their scan code. "" for keys the game never sees, including every key
// that produces text. The keypad moves the cursor when NumLock is off (or
// Shift is held with NumLock on, as on a PC).
std::string keyFromKeyDown(SDL_Keycode key, Uint16 mod);

// Alt+Enter (either Enter) and F11 switch between window and full screen;
// they never reach the game.
bool isFullscreenToggle(SDL_Keycode key, Uint16 mod);

}  // namespace vorx
