#include "host/web/web_keys.h"

#include <array>

#include "core/keys.h"
#include "host/script/cp437.h"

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

// The one Unicode character of `text`, or -1 when it is not exactly one
// well-formed UTF-8 character.
long singleCharacter(std::string_view text) {
    if (text.empty()) return -1;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = at(0);
    std::size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (n == 0 || text.size() != n) return -1;
    long c = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((at(k) & 0xC0) != 0x80) return -1;
        c = (c << 6) | (at(k) & 0x3F);
    }
    static constexpr long kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLowest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    return c;
}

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
    long c = singleCharacter(key);
    // Control characters come as named keys, never as typed text.
    if (c < 0x20 || c == 0x7F) return {};
    int code = cp437FromUnicode(static_cast<char32_t>(c));
    if (code < 0) return {};
    return gameKey(charKey(static_cast<char>(code)));
}

}  // namespace vorx
