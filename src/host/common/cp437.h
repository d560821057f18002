#pragma once
// The game's strings are bytes of the PC character set (code page 437).
// Outside the game they travel as Unicode: names in the state file, keys
// typed into a script.

#include <string>
#include <string_view>

namespace vorx {

// The Unicode character shown for a byte: bytes below 128 are themselves
// (control codes stay control codes), bytes 128..255 their code page 437
// character.
char32_t cp437ToUnicode(unsigned char byte);
// The byte of a Unicode character, -1 when code page 437 has none.
int cp437FromUnicode(char32_t c);
// A byte string of the game as UTF-8.
std::string cp437ToUtf8(std::string_view bytes);

}  // namespace vorx
