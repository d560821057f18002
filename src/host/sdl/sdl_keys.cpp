#include "host/sdl/sdl_keys.h"

#include <string_view>

#include "core/keys.h"
#include "host/common/cp437.h"
#include "host/common/utf8.h"

namespace vorx {

namespace {

// The keypad's cursor keys as the PC numbers them.
int keypadScanCode(SDL_Keycode key) {
    switch (key) {
    case SDLK_KP_8: return scan::Up;
    case SDLK_KP_2: return scan::Down;
    case SDLK_KP_4: return scan::Left;
    case SDLK_KP_6: return scan::Right;
    case SDLK_KP_7: return scan::Home;
    case SDLK_KP_1: return scan::End;
    case SDLK_KP_9: return scan::PgUp;
    case SDLK_KP_3: return scan::PgDn;
    case SDLK_KP_0: return scan::Insert;
    case SDLK_KP_PERIOD: return scan::Delete;
    default: return 0;
    }
}

int navigationScanCode(SDL_Keycode key) {
    switch (key) {
    case SDLK_UP: return scan::Up;
    case SDLK_DOWN: return scan::Down;
    case SDLK_LEFT: return scan::Left;
    case SDLK_RIGHT: return scan::Right;
    case SDLK_HOME: return scan::Home;
    case SDLK_END: return scan::End;
    case SDLK_PAGEUP: return scan::PgUp;
    case SDLK_PAGEDOWN: return scan::PgDn;
    case SDLK_INSERT: return scan::Insert;
    case SDLK_DELETE: return scan::Delete;
    default: return 0;
    }
}

}  // namespace

std::vector<std::string> keysFromText(const char* utf8) {
    std::vector<std::string> keys;
    const std::string_view text(utf8);
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t n = decodeUtf8(text, i, c);
        // A byte that starts no well-formed character is dropped alone, so
        // the character after it still arrives.
        i += n == 0 ? 1 : n;
        if (n == 0) continue;
        // Control characters come as key presses, never as typed text.
        if (c < 0x20 || c == 0x7F) continue;
        int code = cp437FromUnicode(c);
        if (code >= 0) keys.push_back(charKey(static_cast<char>(code)));
    }
    return keys;
}

std::string keyFromKeyDown(SDL_Keycode key, Uint16 mod) {
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return charKey(kEnter);
    case SDLK_ESCAPE: return charKey(kEscape);
    case SDLK_BACKSPACE: return charKey(kBackspace);
    case SDLK_TAB: return charKey(kTab);
    default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F10) return extendedKey(scan::F1 + static_cast<int>(key - SDLK_F1));

    int code = navigationScanCode(key);
    if (code == 0) {
        // With NumLock on the keypad types digits, which arrive as text;
        // Shift turns it back into cursor keys for as long as it is held.
        bool numLock = (mod & KMOD_NUM) != 0;
        bool shift = (mod & KMOD_SHIFT) != 0;
        if (numLock == shift) code = keypadScanCode(key);
    }
    if (code == 0) return "";
    if ((mod & KMOD_CTRL) != 0) {
        if (code == scan::Left) code = scan::CtrlLeft;
        else if (code == scan::Right) code = scan::CtrlRight;
        else if (code == scan::End) code = scan::CtrlEnd;
    }
    return extendedKey(code);
}

bool isFullscreenToggle(SDL_Keycode key, Uint16 mod) {
    if (key == SDLK_F11) return true;
    return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (mod & KMOD_ALT) != 0;
}

}  // namespace vorx
