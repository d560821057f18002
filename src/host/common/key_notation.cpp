/*
 * Translates between key scripts and lists of keys in both directions, with one table of names
 * behind both. Reading walks the text once and appends keys to the caller's list; at a fault it
 * empties the list and reports an offset, which parseKeyNotation turns into a line or a character
 * position and throws. Writing looks for a name first and falls back to the character itself. The
 * table is built on first use and not changed afterwards, so pointers into it stay good.
 */
#include "host/common/key_notation.h"

#include <cstdio>
#include <stdexcept>

#include "core/keys.h"
#include "host/common/cp437.h"
#include "host/common/input_error.h"
#include "host/common/input_quote.h"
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

}  // namespace

// The ten function keys must stay next to each other, since keyNameList folds only neighbours into
// a range.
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
        // The loop's own step then goes on after the run: F1 is entry 14 and F10 entry 23, so the
        // next name listed is entry 24.
        i = last;
    }
    return out;
}

bool readKeyNotation(std::string_view text, bool ignoreLineBreaks, KeyList& keys, KeyNotationError& error) {
    keys.clear();
    // Keys read before the fault are dropped, so a caller that gets false never sees half a
    // script.
    auto refuse = [&](std::size_t at, std::string problem, std::string hint = "") {
        keys.clear();
        error = {at, std::move(problem), std::move(hint)};
        return false;
    };
    auto isBreak = [&](char c) { return ignoreLineBreaks && (c == '\n' || c == '\r'); };
    // The next character that is not a skipped line break, from i on.
    auto skip = [&](std::size_t i) {
        while (i < text.size() && isBreak(text[i])) ++i;
        return i;
    };
    // A name longer than this is none of the table's; only what a message
    // quotes of it is kept.
    const std::size_t kNameKept = 4 * (kQuotedCharacters + 1);
    std::string name;
    // At most one key a byte: room for all of them is set aside at once,
    // and what is left over given back at the end.
    keys.reserve(text.size());
    std::size_t i = skip(0);
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == '{') {
            std::size_t next = skip(i + 1);
            // Tested before a name is looked for, as "{{" would otherwise start a name with a
            // brace in it. With line breaks skipped, the two braces may stand on different lines.
            if (next < text.size() && text[next] == '{') {
                keys.push_back("{");
                i = skip(next + 1);
                continue;
            }
            name.clear();
            std::size_t close = next;
            // The search goes on to the closing brace though only 164 bytes are kept. That is 41
            // characters of up to four bytes, one more than showInput prints, so a cut name still
            // ends in "...".
            for (; close < text.size() && text[close] != '}'; ++close)
                if (!isBreak(text[close]) && name.size() < kNameKept) name.push_back(text[close]);
            if (close == text.size()) return refuse(i, "\"{\" is not closed", " (write {{ for a { key)");
            const NamedKey* found = findByName(name);
            if (!found)
                return refuse(i, "unknown key name {" + showInput(name) + "}", " (named keys: " + keyNameList(false) + ")");
            keys.push_back(found->key);
            i = skip(close + 1);
            continue;
        }
        std::size_t length = 1;
        char byte = ch;
        // An é, bytes C3 A9, becomes the single byte 82 (hex) and moves i on by two. Where
        // decoding fails, byte and length keep their first values and the raw byte is the key.
        if (static_cast<unsigned char>(ch) >= 0x80) {
            char32_t c = 0;
            if (std::size_t n = decodeUtf8(text, i, c)) {
                int cp437 = cp437FromUnicode(c);
                if (cp437 < 0) {
                    char code[16];
                    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
                    return refuse(i, "the character " + std::string(code) + " has no key in code page 437");
                }
                byte = static_cast<char>(cp437);
                length = n;
            }
        }
        keys.push_back(std::string_view(&byte, 1));
        i = skip(i + length);
    }
    // {Enter} is seven bytes of text but one key, so much of the reserved room can be unused.
    keys.shrink_to_fit();
    return true;
}

KeyList parseKeyNotation(std::string_view text, bool ignoreLineBreaks, const std::string& source) {
    KeyList keys;
    KeyNotationError error;
    if (readKeyNotation(text, ignoreLineBreaks, keys, error)) return keys;
    if (ignoreLineBreaks) throw InputError(source, lineAt(text, error.at), error.problem + error.hint);
    // The place goes between problem and hint, as in: "{" is not closed at character 3 (write {{
    // for a { key).
    throw InputError(source, error.problem + " " + characterAt(text, error.at) + error.hint);
}

int lineAt(std::string_view text, std::size_t at) {
    int line = 1;
    // Only line feeds count, so CR LF is one break; a line feed at `at` itself still belongs to
    // the line it ends.
    for (std::size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

std::string characterAt(std::string_view text, std::size_t at) {
    // Counted in characters as a person sees them, not in bytes.
    std::size_t characters = 1;
    // UTF-8 continuation bytes (binary 10xxxxxx) are not counted: in "éé{" the brace is at byte
    // offset 4 but is character 3.
    for (std::size_t i = 0; i < at && i < text.size(); ++i)
        characters += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return "at character " + std::to_string(characters);
}

std::string writeKeyNotation(const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& k : keys) {
        // Names come first, so a Tab is written {Tab} and not as a raw byte. An empty key matches
        // no name and throws at the size test.
        if (const NamedKey* named = findByKey(k)) {
            out += "{" + named->name + "}";
        } else if (k.size() == 2 && k[0] == '\0') {
            throw InputError("no key notation for the extended key " +
                             std::to_string(static_cast<unsigned char>(k[1])));
        } else if (k.size() != 1) {
            throw InputError("no key notation for a key of " + std::to_string(k.size()) + " bytes");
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
