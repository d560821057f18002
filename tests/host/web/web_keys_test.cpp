// Keys of a browser's key events as the game receives them in the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/keys.h"
#include "host/web/web_keys.h"

namespace vorx {
namespace {

using Action = BrowserKey::Action;
namespace mod = modifier;

// One row: a key value and its modifiers go in, the action and the game's key come out. Rows whose
// action is not Game leave `expected` empty, so they also check that None and Fullscreen carry no
// key.
struct KeyCase {
    // UTF-8 bytes, so one typed character may take several: é is C3 A9.
    const char* key;
    // Bits of `mod` joined with |; 0 means none is held.
    unsigned modifiers;
    Action action;
    // A std::string because an extended key starts with a zero byte, where a C string would end.
    std::string expected;
};

TEST(WebKeys, KeyValuesBecomePcCodes) {
    // Neighbouring rows pin the edges of a rule. F1 to F10 count up from scan::F1, so F10 is F1 +
    // 9, while F0, F01 and F12 give nothing. Ctrl turns End into CtrlEnd but leaves Home as it
    // was. Ctrl or Alt alone keeps a character from the game, yet with AltGraph also set "@" is
    // still typed. The bytes C3 A9 come out as the single byte 82, but a lone C3 gives nothing.
    const std::vector<KeyCase> cases = {
        {"Enter", 0, Action::Game, charKey(kEnter)},
        {"Escape", 0, Action::Game, charKey(kEscape)},
        {"Backspace", 0, Action::Game, charKey(kBackspace)},
        {"Tab", 0, Action::Game, charKey(kTab)},
        {"Tab", mod::Shift, Action::Game, charKey(kTab)},
        {"ArrowUp", 0, Action::Game, extendedKey(scan::Up)},
        {"ArrowDown", 0, Action::Game, extendedKey(scan::Down)},
        {"ArrowLeft", 0, Action::Game, extendedKey(scan::Left)},
        {"ArrowRight", 0, Action::Game, extendedKey(scan::Right)},
        {"Home", 0, Action::Game, extendedKey(scan::Home)},
        {"End", 0, Action::Game, extendedKey(scan::End)},
        {"PageUp", 0, Action::Game, extendedKey(scan::PgUp)},
        {"PageDown", 0, Action::Game, extendedKey(scan::PgDn)},
        {"Insert", 0, Action::Game, extendedKey(scan::Insert)},
        {"Delete", 0, Action::Game, extendedKey(scan::Delete)},
        {"F1", 0, Action::Game, extendedKey(scan::F1)},
        {"F5", 0, Action::Game, extendedKey(scan::F1 + 4)},
        {"F10", 0, Action::Game, extendedKey(scan::F1 + 9)},
        {"Ctrl+Left", mod::Ctrl, Action::None, ""},  // not a key value: nothing
        {"ArrowLeft", mod::Ctrl, Action::Game, extendedKey(scan::CtrlLeft)},
        {"ArrowRight", mod::Ctrl, Action::Game, extendedKey(scan::CtrlRight)},
        {"End", mod::Ctrl, Action::Game, extendedKey(scan::CtrlEnd)},
        {"Home", mod::Ctrl, Action::Game, extendedKey(scan::Home)},
        {"F11", 0, Action::Fullscreen, ""},
        {"Enter", mod::Alt, Action::Fullscreen, ""},
        {"F12", 0, Action::None, ""},
        {"F0", 0, Action::None, ""},
        {"F01", 0, Action::None, ""},
        {"Shift", mod::Shift, Action::None, ""},
        {"Dead", 0, Action::None, ""},
        {"Unidentified", 0, Action::None, ""},
        {"Clear", 0, Action::None, ""},  // keypad 5 with NumLock off
        // Typed characters, with the layout and Shift already applied.
        {"a", 0, Action::Game, "a"},
        {"A", mod::Shift, Action::Game, "A"},
        {" ", 0, Action::Game, " "},
        {"{", mod::Shift, Action::Game, "{"},
        {"7", 0, Action::Game, "7"},  // also the keypad's 7 with NumLock on
        {"\xC3\xA9", 0, Action::Game, "\x82"},              // é
        {"\xC3\x9F", 0, Action::Game, "\xE1"},              // ß
        {"\xE2\x82\xAC", 0, Action::None, ""},              // € is not in code page 437
        {"@", mod::Ctrl | mod::Alt | mod::AltGraph, Action::Game, "@"},
        // Shortcuts stay the browser's.
        {"c", mod::Ctrl, Action::None, ""},
        {"r", mod::Ctrl | mod::Shift, Action::None, ""},
        {"x", mod::Alt, Action::None, ""},
        {"v", mod::Meta, Action::None, ""},
        // Control characters and broken text are never typed.
        {"\x7F", 0, Action::None, ""},
        {"\x01", 0, Action::None, ""},
        {"ab", 0, Action::None, ""},
        {"\xC3", 0, Action::None, ""},
        {"\xC0\xA9", 0, Action::None, ""},  // an overlong form
        {"", 0, Action::None, ""},
    };
    for (const KeyCase& c : cases) {
        BrowserKey k = browserKey(c.key, c.modifiers);
        // A failed row does not end the loop, so one run shows every wrong row; the message names
        // the key and modifiers because nothing else tells which row it was.
        EXPECT_EQ(k.action, c.action) << '"' << c.key << "\" with " << c.modifiers;
        EXPECT_EQ(k.key, c.expected) << '"' << c.key << "\" with " << c.modifiers;
    }
}

}  // namespace
}  // namespace vorx
