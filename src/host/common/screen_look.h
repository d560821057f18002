#pragma once
// What a host last took in of the screen: the version of its pixels, the
// caret (on or off, and where) and the current colour, in which the caret
// is drawn. The window restarts the caret's blink when it changes; the page
// hands a picture over only then.

#include <cstdint>

#include "core/screen.h"

namespace vorx {

struct ScreenLook {
    std::uint64_t version = ~std::uint64_t{0};  // none taken in yet
    bool caretOn = false;
    int caretRow = 0, caretColumn = 0;
    int colour = -1;

    // Takes in the look of `s`; true when it differs from the one before.
    bool update(const Screen& s) {
        if (s.version == version && s.caretOn == caretOn && s.caretRow == caretRow && s.caretColumn == caretColumn &&
            s.colour == colour)
            return false;
        version = s.version;
        caretOn = s.caretOn;
        caretRow = s.caretRow;
        caretColumn = s.caretColumn;
        colour = s.colour;
        return true;
    }
};

}  // namespace vorx
