/*
 * Translates between a logged key and its stream entry, whose ID 0-N carries the key's number and
 * whose two fields carry seat and key. Writing and reading share one key notation, and reading
 * accepts only the exact form, throwing StoreError for anything else.
 */
#include "server/store/stream_entry.h"

#include <charconv>
#include <deque>
#include <stdexcept>

#include "host/common/key_notation.h"
#include "server/store/redis_address.h"

namespace vorx::store {

namespace {

[[noreturn]] void refuse(std::string_view id, const std::string& what) {
    std::string shown;
    // Control characters become question marks, so a damaged ID cannot break up the message.
    for (char c : id.substr(0, 24)) shown.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    throw StoreError("room log entry \"" + shown + "\": " + what);
}

// A whole number in 1..max written without sign or leading zero.
bool readNumber(std::string_view text, int max, int& value) {
    if (text.empty() || text.front() == '0') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "12x", which from_chars would read as 12.
    return ec == std::errc{} && end == text.data() + text.size() && value >= 1 && value <= max;
}

}  // namespace

std::string streamIdOf(int number) { return "0-" + std::to_string(number); }

std::string streamKeyText(const std::string& key) {
    try {
        // Thrown inside the try so that a line break ends in the same StoreError as a key the
        // notation rejects.
        if (key.find('\n') != std::string::npos) throw std::invalid_argument("a line break");
        return writeKeyNotation({key});
    } catch (const std::invalid_argument&) {
        throw StoreError("a key the notation cannot write cannot go in a room's log");
    }
}

LoggedKey readStreamEntry(std::string_view id, const std::vector<std::pair<std::string, std::string>>& fields) {
    LoggedKey k;
    // Numbers stay 31-bit: a match takes far fewer keys than that.
    if (id.substr(0, 2) != "0-" || !readNumber(id.substr(2), 0x7FFFFFFF, k.number))
        refuse(id, "the ID is not 0-N with N a key number");
    // The order counts as well: key before seat is refused.
    if (fields.size() != 2 || fields[0].first != "seat" || fields[1].first != "key")
        refuse(id, "the fields are not seat and key");
    if (!readNumber(fields[0].second, kSeats, k.seat)) refuse(id, "the seat is not 1 to 4");
    KeyList keys;
    KeyNotationError error;
    if (!readKeyNotation(fields[1].second, false, keys, error)) refuse(id, "the key: " + error.problem);
    // The notation can hold several keys or none, but one entry stands for one number.
    if (keys.size() != 1) refuse(id, "the key field holds " + std::to_string(keys.size()) + " keys, not one");
    k.key = keys[0];
    return k;
}

}  // namespace vorx::store
