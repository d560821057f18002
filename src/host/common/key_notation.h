#pragma once
// The keys a run presses, written as text: the notation of key scripts.
// Each character is the key that types it; named keys stand in braces, as
// in {Enter} or {F1} (the names are those of namedKeys()), and "{{" is a "{"
// key. Characters beyond ASCII are read as UTF-8 and typed as their code
// page 437 byte; a byte that is not part of a UTF-8 character is typed as
// it is.

#include <string>
#include <string_view>
#include <vector>

#include "host/common/key_list.h"

namespace vorx {

// A key the notation calls by name, and the key as the keyboard delivers it
// (see core/keys.h).
struct NamedKey {
    std::string name;
    std::string key;
};

// The one table of key names, in the order help texts list them.
const std::vector<NamedKey>& namedKeys();

// The names as a list for people to read, separated by blanks, each in
// braces when `braces` is set, the function keys as the one range "F1..F10".
std::string keyNameList(bool braces);

// Why a text is not key notation, and where: `at` is the offset of the
// character at fault ("{" of an unknown name, the character code page 437
// lacks). The problem is one line, without the place.
struct KeyNotationError {
    std::size_t at = 0;
    std::string problem;
    std::string hint;  // what to write instead, as " (named keys: ...)"; may be empty
};

// The keys of `text`. Line breaks (line feeds and carriage returns) are
// skipped when asked, as in a file, anywhere, even inside a key's name, so
// a long script can be split over lines at any point. False, with no keys
// and the fault in `error`, for an unknown name, an unclosed brace or a
// character that code page 437 does not have. Takes no exceptions, so the
// browser's build uses it as it is.
bool readKeyNotation(std::string_view text, bool ignoreLineBreaks, KeyList& keys, KeyNotationError& error);

// The same, throwing InputError from `source`: at the line of the fault
// when line breaks are skipped (a file), else naming its character.
KeyList parseKeyNotation(std::string_view text, bool ignoreLineBreaks = false,
                         const std::string& source = "key script");

// The line of text[at], counted from 1, and "at character N" for its place
// on a line of its own (a command line, an address parameter).
int lineAt(std::string_view text, std::size_t at);
std::string characterAt(std::string_view text, std::size_t at);

// The keys written in the notation, so that reading the text back gives the
// same keys. Bytes 128..255 are written as their code page 437 characters.
// A line feed (code 10) is written as it is: that reads back from a command
// line, but a keys file skips line breaks. Throws InputError for
// a key the notation has no way to write (an extended key without a name).
std::string writeKeyNotation(const std::vector<std::string>& keys);

}  // namespace vorx
