/*
 * Turns typed text into the key strings a run takes, in one pass from left to right.
 * readKeyNotation does the reading: names in braces are looked up in the table of namedKeys, bytes
 * from 0x80 up go through decodeUtf8 and cp437FromUnicode, and the rest pass as they are.
 * parseKeyNotation wraps it and turns a false result into a ScriptError. keyNames is built from
 * the same table, so the names listed and the names accepted agree.
 */
#include "host/script/script_keys.h"

#include <cstdio>
#include <utility>

#include "core/keys.h"
#include "host/script/cp437.h"
#include "host/script/script_error.h"

namespace vorx {

namespace {

struct NamedKey {
    std::string name;
    std::string key;
};

// Built on the first call and not changed afterwards, so the pointer readKeyNotation takes into it
// stays valid.
const std::vector<NamedKey>& namedKeys() {
    static const std::vector<NamedKey> keys = [] {
        std::vector<NamedKey> k = {
            {"Enter", charKey(kEnter)},
            {"Esc", charKey(kEscape)},
            {"Bksp", charKey(kBackspace)},
            {"Tab", charKey(kTab)},
            {"Up", extendedKey(scan::Up)},
            {"Down", extendedKey(scan::Down)},
            {"Left", extendedKey(scan::Left)},
            {"Right", extendedKey(scan::Right)},
            {"Home", extendedKey(scan::Home)},
            {"End", extendedKey(scan::End)},
            {"PgUp", extendedKey(scan::PgUp)},
            {"PgDn", extendedKey(scan::PgDn)},
            {"Ins", extendedKey(scan::Insert)},
            {"Del", extendedKey(scan::Delete)},
        };
        // Relies on the ten function keys having consecutive scan codes: f = 1 gives scan::F1 and
        // f = 10 gives scan::F1 + 9.
        for (int f = 1; f <= 10; ++f) k.push_back({"F" + std::to_string(f), extendedKey(scan::F1 + f - 1)});
        k.push_back({"CtrlLeft", extendedKey(scan::CtrlLeft)});
        k.push_back({"CtrlRight", extendedKey(scan::CtrlRight)});
        k.push_back({"CtrlEnd", extendedKey(scan::CtrlEnd)});
        return k;
    }();
    return keys;
}

// A character as the script shows it in a message.
std::string shown(std::string_view s) {
    std::string out;
    for (char ch : s) {
        // Made unsigned first, since a plain char may be negative and would then pass as below
        // 0x20. An é in a name is shown as \xC3\xA9.
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

// Decodes one UTF-8 character of two to four bytes at `text[i]`; returns the
// number of bytes, 0 when the bytes there are not one well-formed character.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& c) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = at(i);
    std::size_t n;
    char32_t lowest;
    // 0xC0 and 0xC1 are left out because they could only begin an overlong form; lead bytes above
    // 0xF4 would go past U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2, c = b & 0x1F, lowest = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, c = b & 0x0F, lowest = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, c = b & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        // Each further byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
        c = (c << 6) | (at(i + k) & 0x3F);
    }
    // Catches what the lead byte does not show: E0 80 80 gives 0, where three bytes must give at
    // least 0x800, and F4 90 80 80 gives 0x110000. Surrogates are refused too.
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

const std::vector<std::string>& keyNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const NamedKey& k : namedKeys()) n.push_back(k.name);
        return n;
    }();
    return names;
}

std::deque<std::string> parseKeyNotation(std::string_view text, bool ignoreLineBreaks) {
    std::deque<std::string> keys;
    std::string error;
    if (!readKeyNotation(text, ignoreLineBreaks, keys, error)) throw ScriptError(error);
    return keys;
}

// On failure `keys` is empty even if some were read before the fault; on success `error` is left
// as it was.
bool readKeyNotation(std::string_view text, bool ignoreLineBreaks, std::deque<std::string>& keys, std::string& error) {
    keys.clear();
    auto refuse = [&](std::string message) {
        keys.clear();
        error = std::move(message);
        return false;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        char ch = text[i];
        if (ignoreLineBreaks && (ch == '\n' || ch == '\r')) {
            ++i;
            continue;
        }
        if (ch == '{') {
            // Tested before the search for "}", so "{{Up}" is the four keys {, U, p and }, not a
            // name. A "}" outside a name is an ordinary key.
            if (i + 1 < text.size() && text[i + 1] == '{') {
                keys.push_back("{");
                i += 2;
                continue;
            }
            std::size_t close = text.find('}', i + 1);
            if (close == std::string_view::npos)
                return refuse("key script: \"{\" at character " + std::to_string(i + 1) +
                                  " is not closed (write {{ for a { key)");
            std::string_view name = text.substr(i + 1, close - i - 1);
            const NamedKey* found = nullptr;
            // Names must match exactly, capitals included: {enter} is unknown.
            for (const NamedKey& k : namedKeys())
                if (k.name == name) found = &k;
            if (!found)
                return refuse("key script: unknown key name {" + shown(name) + "} at character " +
                                  std::to_string(i + 1) +
                                  " (named keys: Enter Esc Bksp Tab Up Down Left Right Home End PgUp PgDn "
                                  "Ins Del F1..F10 CtrlLeft CtrlRight CtrlEnd)");
            keys.push_back(found->key);
            i = close + 1;
            continue;
        }
        if (static_cast<unsigned char>(ch) >= 0x80) {
            char32_t c = 0;
            // A length of 0 falls through to the last push, which types this one byte and moves on
            // by one. A decoded é instead moves on by 2 and is typed as the byte 0x82.
            if (std::size_t n = decodeUtf8(text, i, c)) {
                int byte = cp437FromUnicode(c);
                if (byte < 0) {
                    char code[16];
                    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
                    return refuse("key script: character " + std::string(code) + " at character " +
                                      std::to_string(i + 1) + " has no key in code page 437");
                }
                keys.push_back(std::string(1, static_cast<char>(byte)));
                i += n;
                continue;
            }
        }
        keys.push_back(std::string(1, ch));
        ++i;
    }
    return true;
}

}  // namespace vorx
