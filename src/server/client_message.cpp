/*
 * Turns one text frame from a client into a checked `ClientMessage`, or throws a `ProtocolError`
 * saying what is wrong with it. `readClientMessage` parses the JSON, reads the type and then takes
 * just the fields that type uses, through small readers that each check presence and kind. Only
 * form is judged here; whether a key or a takeover fits the state of the room is not.
 */
#include "server/client_message.h"

#include <nlohmann/json.hpp>

#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "server/secrets.h"

namespace vorx::server {

namespace {

using json = nlohmann::json;

// The pointer is into `o` and lives no longer than it does. A field set to JSON null is still
// found, so the readers refuse it as the wrong kind and do not treat it as absent.
const json* field(const json& o, const char* name) {
    auto it = o.find(name);
    return it == o.end() ? nullptr : &*it;
}

std::uint64_t count(const json& o, const char* name, bool required) {
    const json* f = field(o, name);
    if (!f) {
        if (required) throw ProtocolError(std::string("\"") + name + "\" is missing");
        return 0;
    }
    // The parser marks only whole numbers without a minus sign as unsigned: 5 passes, while -5,
    // 5.0 and `"5"` do not.
    if (!f->is_number_unsigned()) throw ProtocolError(std::string("\"") + name + "\" must be a whole number, 0 or more");
    return f->get<std::uint64_t>();
}

bool flag(const json& o, const char* name) {
    const json* f = field(o, name);
    if (!f) return false;
    if (!f->is_boolean()) throw ProtocolError(std::string("\"") + name + "\" must be true or false");
    return f->get<bool>();
}

// An optional field that is absent reads as an empty string, so leaving out the token and sending
// `""` mean the same.
std::string text(const json& o, const char* name, bool required) {
    const json* f = field(o, name);
    if (!f) {
        if (required) throw ProtocolError(std::string("\"") + name + "\" is missing");
        return "";
    }
    if (!f->is_string()) throw ProtocolError(std::string("\"") + name + "\" must be a string");
    return f->get<std::string>();
}

std::optional<int> seatField(const json& o, int lowest) {
    const json* f = field(o, "seat");
    if (!f) return std::nullopt;
    // The range is tested in 64 bits before the cast, since a huge number could otherwise shrink
    // into a valid seat. `lowest` is 1 for a join and 2 for a takeover, as the creator's own seat
    // cannot be taken over.
    if (!f->is_number_unsigned() || f->get<std::uint64_t>() < static_cast<std::uint64_t>(lowest) ||
        f->get<std::uint64_t>() > 4)
        throw ProtocolError("\"seat\" must be a seat number from " + std::to_string(lowest) + " to 4");
    return static_cast<int>(f->get<std::uint64_t>());
}

// Create and join call this before reading their other fields, so a client with another protocol
// hears of that first and not of some field it got wrong.
void version(const json& o) {
    const json* v = field(o, "v");
    if (!v) throw ProtocolError("\"v\" (the protocol version) is missing");
    if (!v->is_number_unsigned() || v->get<std::uint64_t>() != kProtocolVersion)
        throw ProtocolError("this server speaks protocol version " + std::to_string(kProtocolVersion));
}

// The JSON reader has already refused a string that is not UTF-8.
std::size_t characters(std::string_view utf8) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped. The two bytes C3 A9 of "é"
    // count as one.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

ClientMessage readClientMessage(std::string_view frame) {
    // The size is tested before parsing, so an oversized frame costs no JSON work.
    if (frame.size() > kMaxClientMessage)
        throw ProtocolError("a message may hold at most " + std::to_string(kMaxClientMessage) + " bytes");
    // The last argument turns parse exceptions off; bad JSON comes back as a discarded value
    // instead. Valid JSON such as `[1]` gets past that test and is stopped by the object test,
    // which the field lookups rely on.
    json o = json::parse(frame.begin(), frame.end(), nullptr, false);
    if (o.is_discarded()) throw ProtocolError("a message must be one JSON object");
    if (!o.is_object()) throw ProtocolError("a message must be one JSON object");
    std::string type = text(o, "type", true);
    ClientMessage m;
    if (type == "create") {
        m.type = ClientMessage::Type::Create;
        version(o);
        if (const json* s = field(o, "seed")) {
            // The limit is the largest 32-bit value, tested before narrowing: 4294967296 would
            // otherwise become seed 0.
            if (!s->is_number_unsigned() || s->get<std::uint64_t>() > 4294967295ULL)
                throw ProtocolError("\"seed\" must be a whole number from 0 to 4294967295");
            m.seed = static_cast<std::uint32_t>(s->get<std::uint64_t>());
        }
        m.listed = flag(o, "public");
    } else if (type == "join") {
        m.type = ClientMessage::Type::Join;
        version(o);
        m.room = text(o, "room", true);
        if (m.room.size() > 64 || m.room.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") != std::string::npos)
            throw ProtocolError("\"room\" must be a room code (lowercase letters and digits)");
        m.seat = seatField(o, 1);
        m.watch = flag(o, "watch");
        m.token = text(o, "token", false);
        if (!m.token.empty() && !isLowerHex(m.token, 32)) throw ProtocolError("\"token\" must be 32 lowercase hex digits");
        if (!m.token.empty() && !m.seat) throw ProtocolError("a \"token\" needs the \"seat\" it is for");
        // `Referee::join` answers a watcher before it looks at seat or token, so these would go
        // unheeded if let through.
        if (m.watch && (m.seat || !m.token.empty())) throw ProtocolError("\"watch\" takes no seat and no token");
    } else if (type == "key") {
        m.type = ClientMessage::Type::Key;
        std::string notation = text(o, "key", true);
        std::deque<std::string> keys;
        std::string error;
        // Notation that reads well but holds no key, or two, is refused too, which also makes
        // `front()` valid below.
        if (!readKeyNotation(notation, false, keys, error) || keys.size() != 1)
            throw ProtocolError("\"key\" must be one key in the key notation");
        try {
            // Called only for its exception; the result is dropped. A key that cannot be logged is
            // stopped before it can enter a match.
            replayKeyText(keys.front());
        } catch (const ReplayError&) {
            throw ProtocolError("\"key\" must be a key the game can log");
        }
        m.key = keys.front();
        // Any count passes here. `Referee::keyRefusal` is what compares it with the number of
        // accepted keys.
        m.at = count(o, "at", true);
    } else if (type == "check") {
        m.type = ClientMessage::Type::Check;
        m.n = count(o, "n", true);
        m.digest = text(o, "digest", true);
        if (!isLowerHex(m.digest, 16)) throw ProtocolError("\"digest\" must be 16 lowercase hex digits");
    } else if (type == "chat") {
        m.type = ClientMessage::Type::Chat;
        m.text = text(o, "text", true);
        // The limit is in characters, not bytes, so accented text is allowed the same length as
        // plain ASCII.
        if (characters(m.text) > kMaxChatCharacters)
            throw ProtocolError("a chat line may hold at most " + std::to_string(kMaxChatCharacters) + " characters");
        // Line breaks and tabs are refused along with the rest. Going byte by byte is enough,
        // because the bytes of a multi-byte UTF-8 character are all 0x80 or above.
        for (unsigned char c : m.text)
            if (c < 0x20 || c == 0x7F) throw ProtocolError("a chat line may not hold control characters");
    } else if (type == "takeover") {
        m.type = ClientMessage::Type::Takeover;
        m.seat = seatField(o, 2);
        // `seatField` treats a missing seat as allowed, which suits a join, so a takeover has to
        // insist on it here.
        if (!m.seat) throw ProtocolError("\"seat\" is missing");
    } else if (type == "resync") {
        m.type = ClientMessage::Type::Resync;
    } else {
        throw ProtocolError("unknown message type \"" + type.substr(0, 32) + "\"");
    }
    return m;
}

}  // namespace vorx::server
