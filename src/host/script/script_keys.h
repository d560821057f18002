#pragma once
// Key scripts: the keys a run presses, written as text. Each character is
// the key that types it; named keys stand in braces:
//   {Enter} {Esc} {Bksp} {Tab} {Up} {Down} {Left} {Right} {Home} {End}
//   {PgUp} {PgDn} {Ins} {Del} {F1}..{F10} {CtrlLeft} {CtrlRight} {CtrlEnd}
// and "{{" is a "{" key. Characters beyond ASCII are read as UTF-8 and
// typed as their code page 437 byte; a byte that is not part of a UTF-8
// character is typed as it is.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vorx {

// The keys, one string each as the keyboard delivers them (see core/keys.h).
// Throws ScriptError for an unknown name, an unclosed brace or a character
// that code page 437 does not have. Line breaks are skipped when asked, as
// in a keys file, so a long script can be split over lines.
std::deque<std::string> parseKeyNotation(std::string_view text, bool ignoreLineBreaks = false);
// The same for readers that take no exceptions (the browser's): false, with
// the message in `error` and no keys, in place of throwing.
bool readKeyNotation(std::string_view text, bool ignoreLineBreaks, std::deque<std::string>& keys, std::string& error);

// Every name the notation knows, in the order of the list above.
const std::vector<std::string>& keyNames();

}  // namespace vorx
