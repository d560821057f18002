#include "host/common/key_notation.h"

#include <cstdio>
#include <stdexcept>

#include "core/keys.h"
#include "host/common/cp437.h"
#include "host/common/script_error.h"
#include "host/common/utf8.h"

namespace vorx {

namespace {

bool isFunctionKey(const std::string& key) {
    return key.size() == 2 && key[0] == '\0' && key[1] >= scan::F1 && key[1] <= scan::F1 + 9;
}

const NamedKey* findByName(std::string_view name) {
    for (const NamedKey& k : namedKeys())
        if (k.name == name) return &k;
    return nullptr;
}

const NamedKey* findByKey(const std::string& key) {
    for (const NamedKey& k : namedKeys())
        if (k.key == key) return &k;
    return nullptr;
}

// A character as the script shows it in a message.
std::string shown(std::string_view s) {
    std::string out;
    for (char ch : s) {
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

}  // namespace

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
        for (int f = 1; f <= 10; ++f) k.push_back({"F" + std::to_string(f), extendedKey(scan::F1 + f - 1)});
        k.push_back({"CtrlLeft", extendedKey(scan::CtrlLeft)});
        k.push_back({"CtrlRight", extendedKey(scan::CtrlRight)});
        k.push_back({"CtrlEnd", extendedKey(scan::CtrlEnd)});
        return k;
    }();
    return keys;
}

std::string keyNameList(bool braces) {
    const std::vector<NamedKey>& keys = namedKeys();
    auto named = [&](const NamedKey& k) { return braces ? "{" + k.name + "}" : k.name; };
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!out.empty()) out += ' ';
        out += named(keys[i]);
        if (!isFunctionKey(keys[i].key)) continue;
        // A run of function keys is listed by its first and last.
        std::size_t last = i;
        while (last + 1 < keys.size() && isFunctionKey(keys[last + 1].key)) ++last;
        if (last > i) out += ".." + named(keys[last]);
        i = last;
    }
    return out;
}

std::deque<std::string> parseKeyNotation(std::string_view text, bool ignoreLineBreaks) {
    std::deque<std::string> keys;
    std::string error;
    if (!readKeyNotation(text, ignoreLineBreaks, keys, error)) throw ScriptError(error);
    return keys;
}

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
            const NamedKey* found = findByName(name);
            if (!found)
                return refuse("key script: unknown key name {" + shown(name) + "} at character " +
                              std::to_string(i + 1) + " (named keys: " + keyNameList(false) + ")");
            keys.push_back(found->key);
            i = close + 1;
            continue;
        }
        if (static_cast<unsigned char>(ch) >= 0x80) {
            char32_t c = 0;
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

std::string writeKeyNotation(const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& k : keys) {
        if (const NamedKey* named = findByKey(k)) {
            out += "{" + named->name + "}";
        } else if (k.size() == 2 && k[0] == '\0') {
            throw std::invalid_argument("no key notation for the extended key " +
                                        std::to_string(static_cast<unsigned char>(k[1])));
        } else if (k.size() != 1) {
            throw std::invalid_argument("no key notation for a key of " + std::to_string(k.size()) + " bytes");
        } else if (k[0] == '{') {
            out += "{{";
        } else if (static_cast<unsigned char>(k[0]) >= 0x80) {
            out += cp437ToUtf8(k);
        } else {
            out += k;
        }
    }
    return out;
}

}  // namespace vorx
