#pragma once
// The keys a run presses, written as text: the notation of key scripts.
// Each character is the key that types it; named keys stand in braces, as
// in {Enter} or {F1} (the names are those of namedKeys()), and "{{" is a "{"
// key. Characters beyond ASCII are read as UTF-8 and typed as their code
// page 437 byte; a byte that is not part of a UTF-8 character is typed as
// it is.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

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

// The keys, one string each as the keyboard delivers them. Throws
// ScriptError for an unknown name, an unclosed brace or a character that
// code page 437 does not have. Line breaks are skipped when asked, as in a
// keys file, so a long script can be split over lines.
std::deque<std::string> parseKeyNotation(std::string_view text, bool ignoreLineBreaks = false);
// The same for readers that take no exceptions (the browser's): false, with
// the message in `error` and no keys, in place of throwing.
bool readKeyNotation(std::string_view text, bool ignoreLineBreaks, std::deque<std::string>& keys, std::string& error);

// The keys written in the notation, so that reading the text back gives the
// same keys. Bytes 128..255 are written as their code page 437 characters.
// A line feed (code 10) is written as it is: that reads back from a command
// line, but a keys file skips line breaks. Throws std::invalid_argument for
// a key the notation has no way to write (an extended key without a name).
std::string writeKeyNotation(const std::vector<std::string>& keys);

}  // namespace vorx
