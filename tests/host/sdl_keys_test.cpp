// Keys of a today's keyboard as the game receives them in the window.
#include <gtest/gtest.h>

#ifdef VORX_WITH_SDL_HOST

#include <string>
#include <vector>

#include "core/keys.h"
#include "host/sdl/sdl_keys.h"

namespace vorx {
namespace {

struct KeyCase {
    const char* what;
    SDL_Keycode key;
    Uint16 mod;
    std::string expected;
};

TEST(SdlKeys, KeyPressesBecomePcCodes) {
    const std::string none;
    const std::vector<KeyCase> cases = {
        {"Enter", SDLK_RETURN, KMOD_NONE, charKey(kEnter)},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, charKey(kEnter)},
        {"Escape", SDLK_ESCAPE, KMOD_NONE, charKey(kEscape)},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, charKey(kBackspace)},
        {"Tab", SDLK_TAB, KMOD_NONE, charKey(kTab)},
        {"Up", SDLK_UP, KMOD_NONE, std::string("\0H", 2)},
        {"Down", SDLK_DOWN, KMOD_NONE, std::string("\0P", 2)},
        {"Left", SDLK_LEFT, KMOD_NONE, std::string("\0K", 2)},
        {"Right", SDLK_RIGHT, KMOD_NONE, std::string("\0M", 2)},
        {"Home", SDLK_HOME, KMOD_NONE, std::string("\0G", 2)},
        {"End", SDLK_END, KMOD_NONE, std::string("\0O", 2)},
        {"PgUp", SDLK_PAGEUP, KMOD_NONE, std::string("\0I", 2)},
        {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, std::string("\0Q", 2)},
        {"Insert", SDLK_INSERT, KMOD_NONE, std::string("\0R", 2)},
        {"Delete", SDLK_DELETE, KMOD_NONE, std::string("\0S", 2)},
        {"F1", SDLK_F1, KMOD_NONE, std::string("\0;", 2)},
        {"F10", SDLK_F10, KMOD_NONE, std::string("\0D", 2)},
        {"F11 is the window's own", SDLK_F11, KMOD_NONE, none},
        {"F12 has no use", SDLK_F12, KMOD_NONE, none},
        {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, extendedKey(115)},
        {"Ctrl+Right", SDLK_RIGHT, KMOD_RCTRL, extendedKey(116)},
        {"Ctrl+End", SDLK_END, KMOD_LCTRL, extendedKey(117)},
        {"Ctrl+Home stays Home", SDLK_HOME, KMOD_LCTRL, extendedKey(71)},
        {"a letter comes as text", SDLK_a, KMOD_NONE, none},
        {"a shifted letter comes as text", SDLK_a, KMOD_LSHIFT, none},
        {"space comes as text", SDLK_SPACE, KMOD_NONE, none},
        {"a modifier alone", SDLK_LSHIFT, KMOD_LSHIFT, none},
        // NumLock off: the keypad moves the cursor.
        {"keypad 8, NumLock off", SDLK_KP_8, KMOD_NONE, extendedKey(72)},
        {"keypad 2, NumLock off", SDLK_KP_2, KMOD_NONE, extendedKey(80)},
        {"keypad 4, NumLock off", SDLK_KP_4, KMOD_NONE, extendedKey(75)},
        {"keypad 6, NumLock off", SDLK_KP_6, KMOD_NONE, extendedKey(77)},
        {"keypad 7, NumLock off", SDLK_KP_7, KMOD_NONE, extendedKey(71)},
        {"keypad 1, NumLock off", SDLK_KP_1, KMOD_NONE, extendedKey(79)},
        {"keypad 9, NumLock off", SDLK_KP_9, KMOD_NONE, extendedKey(73)},
        {"keypad 3, NumLock off", SDLK_KP_3, KMOD_NONE, extendedKey(81)},
        {"keypad 0, NumLock off", SDLK_KP_0, KMOD_NONE, extendedKey(82)},
        {"keypad point, NumLock off", SDLK_KP_PERIOD, KMOD_NONE, extendedKey(83)},
        {"keypad 5 has no cursor use", SDLK_KP_5, KMOD_NONE, none},
        {"Ctrl+keypad 4, NumLock off", SDLK_KP_4, KMOD_LCTRL, extendedKey(115)},
        // NumLock on: digits, which come as text; Shift lends the cursor back.
        {"keypad 8, NumLock on", SDLK_KP_8, KMOD_NUM, none},
        {"Shift+keypad 8, NumLock on", SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT, extendedKey(72)},
        {"Shift+keypad 8, NumLock off", SDLK_KP_8, KMOD_LSHIFT, none},
        {"arrow keys ignore NumLock", SDLK_UP, KMOD_NUM, extendedKey(72)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyFromKeyDown(c.key, c.mod), c.expected) << c.what;
}

TEST(SdlKeys, TypedTextBecomesCodePage437) {
    using Keys = std::vector<std::string>;
    EXPECT_EQ(keysFromText("aZ7 !~"), (Keys{"a", "Z", "7", " ", "!", "~"}));
    // Letters of other languages by their PC codes: e acute 130, u umlaut
    // 129, sharp s 225, n tilde 164, pound sign 156, degree sign 248.
    EXPECT_EQ(keysFromText("\xC3\xA9\xC3\xBC\xC3\x9F\xC3\xB1\xC2\xA3\xC2\xB0"),
              (Keys{"\x82", "\x81", "\xE1", "\xA4", "\x9C", "\xF8"}));
    // The euro sign and a smiley of the astral plane have no code: dropped,
    // and the characters around them still arrive.
    EXPECT_EQ(keysFromText("x\xE2\x82\xACy\xF0\x9F\x98\x80z"), (Keys{"x", "y", "z"}));
    // Control characters never come as text.
    EXPECT_EQ(keysFromText("\x7F\t"), Keys{});
    // A broken sequence is dropped without swallowing the next character,
    // and so is a character in a longer form than its shortest (an overlong
    // "/" here), which a strict reader never takes for the character.
    EXPECT_EQ(keysFromText("\xC3q"), Keys{"q"});
    EXPECT_EQ(keysFromText("a\xC0\xAF" "b\xE0\x80\xAF" "c"), (Keys{"a", "b", "c"}));
}

TEST(SdlKeys, FullscreenToggles) {
    EXPECT_TRUE(isFullscreenToggle(SDLK_RETURN, KMOD_LALT));
    EXPECT_TRUE(isFullscreenToggle(SDLK_KP_ENTER, KMOD_RALT));
    EXPECT_TRUE(isFullscreenToggle(SDLK_F11, KMOD_NONE));
    EXPECT_FALSE(isFullscreenToggle(SDLK_RETURN, KMOD_NONE));
    EXPECT_FALSE(isFullscreenToggle(SDLK_RETURN, KMOD_LCTRL));
    EXPECT_FALSE(isFullscreenToggle(SDLK_a, KMOD_LALT));
}

}  // namespace
}  // namespace vorx

#endif
