/*
 * Turns text into one short visible line by walking it from the left: printable characters are
 * copied whole, other bytes become escapes, and the quoting function wraps that result.
 */
#include "host/common/input_quote.h"

#include "host/common/hex_digits.h"
#include "host/common/utf8.h"

namespace vorx {

std::string showInput(std::string_view text, std::size_t characters) {
    std::string out;
    std::size_t i = 0;
    // An escaped byte counts as one, like a printable character, so \x07 uses one of the 40 places
    // though it writes four.
    for (std::size_t shown = 0; i < text.size() && shown < characters; ++shown) {
        if (std::size_t n = printableCharacterAt(text, i)) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        auto b = static_cast<unsigned char>(text[i++]);
        if (b == '\n') out += "\\n";
        else if (b == '\r') out += "\\r";
        else if (b == '\t') out += "\\t";
        else out += {'\\', 'x', kHexDigits[b >> 4], kHexDigits[b & 15]};
    }
    if (i < text.size()) out += "...";
    return out;
}

std::string quoteInput(std::string_view text, std::size_t characters) {
    return "\"" + showInput(text, characters) + "\"";
}

}  // namespace vorx
