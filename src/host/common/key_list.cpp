/*
 * Packs each key into one 16-bit code and unpacks it to a string again; push_back refuses whatever
 * keyOf could not give back.
 */
#include "host/common/key_list.h"

#include <stdexcept>

namespace vorx {

bool KeyList::holds(std::string_view key) { return key.size() == 1 || (key.size() == 2 && key[0] == '\0'); }

void KeyList::push_back(std::string_view key) {
    if (!holds(key))
        throw std::invalid_argument("a key is one byte or an extended key, not " + std::to_string(key.size()) +
                                    " bytes");
    // Unsigned, so bytes from 128 up do not turn negative before the sum: a NUL and byte 59 give
    // 256 + 59 = 315, which keyOf splits back.
    auto byte = static_cast<unsigned char>(key.back());
    codes_.push_back(static_cast<std::uint16_t>(key.size() == 2 ? kExtended + byte : byte));
}

KeyList KeyList::first(std::size_t n) const {
    KeyList out;
    out.codes_.assign(codes_.begin(), codes_.begin() + static_cast<std::ptrdiff_t>(n < size() ? n : size()));
    return out;
}

std::string KeyList::keyOf(std::uint16_t code) {
    if (code >= kExtended) return std::string{'\0', static_cast<char>(code - kExtended)};
    return std::string(1, static_cast<char>(code));
}

}  // namespace vorx
