/*
 * Turns raw Redis replies into the store's own types, refusing content that does not fit instead
 * of passing it on. Each reader walks the reply's nested elements and keeps no state between
 * calls. A room or log reader throws StoreError at the first bad value, so a caller gets a whole
 * result or none, while the public list drops a bad entry and keeps the rest.
 */
#include "server/store/store_replies.h"

#include <charconv>

#include "server/store/stream_entry.h"

namespace vorx::store {

bool isTokenHash(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The record of a room from its hash's fields, refused field by field.
StoredRoom readMeta(const std::string& code, const RedisReply& r) {
    StoredRoom room;
    room.record.code = code;
    bool seenSeed = false;
    // The reply is flat, name then value, so the step is two; a last name without a value is not
    // read.
    for (std::size_t i = 0; i + 1 < r.elements.size(); i += 2) {
        const std::string& name = r.elements[i].text;
        const std::string& value = r.elements[i + 1].text;
        auto bad = [&] { return StoreError("room " + code + ": its " + name + " in the store makes no sense"); };
        if (name == "seed") {
            // The parse must end exactly at the value's end: "12x" stops at the x and is refused,
            // as is a number too large for the seed's type.
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), room.record.seed);
            if (value.empty() || ec != std::errc{} || end != value.data() + value.size()) throw bad();
            seenSeed = true;
        } else if (name == "public" || name == "finished") {
            if (value != "0" && value != "1") throw bad();
            (name == "public" ? room.record.listed : room.finished) = value == "1";
        } else if (name == "created") {
            if (value.size() > 40 || value.find_first_of("\r\n") != std::string::npos) throw bad();
            room.record.created = value;
        } else if (name.size() == 6 && name.rfind("token", 0) == 0 && name[5] >= '1' && name[5] <= '4') {
            if (!isTokenHash(value)) throw bad();
            // The digit becomes a zero-based index: token1 fills slot 0, token4 slot 3.
            room.record.tokenHashes[static_cast<std::size_t>(name[5] - '1')] = value;
        }
        // Other fields are a later version's: left alone.
    }
    // An empty reply, which HGETALL gives for a missing key, skips the loop and ends here.
    if (!seenSeed) throw StoreError("room " + code + ": the store has no seed for it");
    return room;
}

std::vector<LoggedKey> readLogReply(const std::string& code, const RedisReply& r) {
    std::vector<LoggedKey> out;
    for (const RedisReply& entry : r.elements) {
        if (entry.elements.size() != 2) throw StoreError("room " + code + ": a log entry without fields");
        std::vector<std::pair<std::string, std::string>> fields;
        const auto& f = entry.elements[1].elements;
        for (std::size_t i = 0; i + 1 < f.size(); i += 2) fields.emplace_back(f[i].text, f[i + 1].text);
        // An unpaired last field is passed on with an empty value, so that readStreamEntry sees it
        // instead of it vanishing.
        if (f.size() % 2 != 0) fields.emplace_back(f.back().text, "");
        out.push_back(readStreamEntry(entry.elements[0].text, fields));
    }
    return out;
}

std::vector<PublicRoom> readPublicRooms(const RedisReply& r) {
    std::vector<PublicRoom> out;
    for (std::size_t i = 0; i + 1 < r.elements.size(); i += 2)
        if (validRoomCode(r.elements[i].text)) out.push_back({r.elements[i].text, r.elements[i + 1].text});
    return out;
}

}  // namespace vorx::store
