#pragma once
// How the keys of a browser's keyboard events reach the game as the keys of
// a PC, as in the window: a typed character by its code page 437 code, the
// cursor, editing and function keys as NUL plus their scan code.

#include <string>
#include <string_view>

namespace vorx {

// The modifier keys held, as the page reports them.
namespace modifier {
inline constexpr unsigned Shift = 1, Ctrl = 2, Alt = 4, Meta = 8, AltGraph = 16;
}

struct BrowserKey {
    enum class Action { None, Game, Fullscreen } action = Action::None;
    std::string key;  // the game's key, for Action::Game
};

// `key` is the event's key value in UTF-8 ("a", "Enter", "ArrowLeft", "F5").
// Keys the game never sees (and so the browser keeps): Ctrl, Alt or Meta
// with a character, characters without a code page 437 code, dead keys and
// the rest. The keypad's cursor keys arrive with the key values of the
// cursor keys when NumLock is off, and as digits when it is on.
BrowserKey browserKey(std::string_view key, unsigned modifiers);

}  // namespace vorx
