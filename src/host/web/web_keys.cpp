#include "host/web/web_keys.h"

#include <array>

#include "core/keys.h"
#include "host/common/cp437.h"
#include "host/common/utf8.h"

namespace vorx {

namespace {

struct NamedKey {
    std::string_view name;
    int scanCode;
};

constexpr std::array<NamedKey, 10> kCursorKeys{{
    {"ArrowUp", scan::Up},
    {"ArrowDown", scan::Down},
    {"ArrowLeft", scan::Left},
    {"ArrowRight", scan::Right},
    {"Home", scan::Home},
    {"End", scan::End},
    {"PageUp", scan::PgUp},
    {"PageDown", scan::PgDn},
    {"Insert", scan::Insert},
    {"Delete", scan::Delete},
}};

BrowserKey gameKey(std::string key) { return {BrowserKey::Action::Game, std::move(key)}; }

}  // namespace

BrowserKey browserKey(std::string_view key, unsigned modifiers) {
    bool ctrl = (modifiers & modifier::Ctrl) != 0;
    bool alt = (modifiers & modifier::Alt) != 0;
    if (key == "F11" || (key == "Enter" && alt)) return {BrowserKey::Action::Fullscreen, {}};
    if (key == "Enter") return gameKey(charKey(kEnter));
    if (key == "Escape") return gameKey(charKey(kEscape));
    if (key == "Backspace") return gameKey(charKey(kBackspace));
    if (key == "Tab") return gameKey(charKey(kTab));
    for (int f = 1; f <= 10; ++f)
        if (key == "F" + std::to_string(f)) return gameKey(extendedKey(scan::F1 + f - 1));
    for (const NamedKey& k : kCursorKeys) {
        if (key != k.name) continue;
        int code = k.scanCode;
        if (ctrl) {
            if (code == scan::Left) code = scan::CtrlLeft;
            else if (code == scan::Right) code = scan::CtrlRight;
            else if (code == scan::End) code = scan::CtrlEnd;
        }
        return gameKey(extendedKey(code));
    }
    // A character typed with AltGr is text, though some systems report
    // AltGr as Ctrl and Alt together; Ctrl, Alt or Meta alone make a
    // shortcut, which belongs to the browser.
    bool altGraph = (modifiers & modifier::AltGraph) != 0;
    if (!altGraph && (ctrl || alt || (modifiers & modifier::Meta) != 0)) return {};
    // One character, well formed; control characters come as named keys,
    // never as typed text.
    char32_t c = 0;
    if (key.empty() || decodeUtf8(key, 0, c) != key.size()) return {};
    if (c < 0x20 || c == 0x7F) return {};
    int code = cp437FromUnicode(c);
    if (code < 0) return {};
    return gameKey(charKey(static_cast<char>(code)));
}

}  // namespace vorx
