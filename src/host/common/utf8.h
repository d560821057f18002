#pragma once
// UTF-8, the way text travels outside the game: typed into a window, written
// in a key script, stored in a file.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorx {

// Decodes the one character that starts at text[i]; returns how many bytes
// it takes, 0 when the bytes there are not one well-formed character. Only
// the shortest form of a character is well formed, and surrogates and
// values past U+10FFFF are none.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& c);

// The bytes of the printable character that starts at text[i], 0 when
// there is none: printable ASCII (space to "~"), or a well-formed character
// from U+00A0 on. Control characters, both the ASCII ones and U+0080 to
// U+009F, are not printable, nor is a byte outside a UTF-8 character.
std::size_t printableCharacterAt(std::string_view text, std::size_t i);
// Whether the whole text is printable characters.
bool isPrintableText(std::string_view text);

// Appends the character's shortest form.
void appendUtf8(std::string& out, char32_t c);

}  // namespace vorx
