#pragma once
// Bad input as a message quotes it: in double quotes, at most
// kQuotedCharacters characters of it and then "...", with every byte that
// would not show as itself made visible (a line feed as \n, a carriage
// return as \r, a tab as \t, any other control byte and any byte that is
// not part of a UTF-8 character as \xNN). Whatever a person typed or a file
// held, the message stays one short line, and a value reads as it was
// typed: --seed $'5\n' is quoted "5\n".

#include <cstddef>
#include <string>
#include <string_view>

namespace vorx {

inline constexpr std::size_t kQuotedCharacters = 40;

// `text` in quotes, cut after `characters` characters.
std::string quoteInput(std::string_view text, std::size_t characters = kQuotedCharacters);

// The same without the quotes, for names a message shows as they are (a
// file name, a key name in its braces).
std::string showInput(std::string_view text, std::size_t characters = kQuotedCharacters);

}  // namespace vorx
