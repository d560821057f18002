/*
 * Turns the JSON frames of the online protocol into message structs and back. A reader hands the
 * frame to objectOf, which yields an object with a string "type", then takes the branch for that
 * type. The checks there are chained with &&, so the first failure ends them with its complaint in
 * the read's error and the message is never handed out. The writers build the same shapes from the
 * structs without checking lengths or ranges, and return "" when a key has no notation. A field
 * added to a writer must also be named in the matching reader's only() list, or the frame is
 * refused.
 */
#include "online/messages.h"

#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/common/key_notation.h"
#include "host/common/utf8.h"

namespace vorx::online {

namespace {

using Json = nlohmann::json;

// A reader's field checks, each leaving a one-line complaint in `error`.
class Fields {
public:
    // Keeps references to both arguments, which must outlive it. `error` is the caller's own
    // string, so a complaint written there by oneKey and one written by fail() end up in the same
    // place.
    Fields(const Json& object, std::string& error) : j_(object), error_(error) {}

    // Refuses a field that is not in `known` ("type" always is).
    bool only(std::initializer_list<const char*> known) {
        std::set<std::string> allowed(known.begin(), known.end());
        allowed.insert("type");
        for (const auto& item : j_.items())
            if (!allowed.count(item.key())) return fail("unknown field \"" + shown(item.key()) + "\"");
        return true;
    }
    bool has(const char* name) const { return j_.contains(name); }

    // An optional field that is absent passes and leaves `out` as it was, so a caller that must
    // tell "absent" from "given" asks has() afterwards.
    bool text(const char* name, std::string& out, std::size_t maxBytes, bool required = true) {
        if (!j_.contains(name)) return !required || fail(std::string("\"") + name + "\" is missing");
        // On a const object operator[] must not be asked for a missing name, which is why
        // contains() comes first here and in the checks below.
        const Json& v = j_[name];
        if (!v.is_string()) return fail(std::string("\"") + name + "\" must be a string");
        const auto& s = v.get_ref<const std::string&>();
        // The limit counts bytes, not characters, and `out` is written only once the value has
        // passed.
        if (s.size() > maxBytes) return fail(std::string("\"") + name + "\" is too long");
        out = s;
        return true;
    }
    bool count(const char* name, std::uint64_t& out, bool required = true) {
        if (!j_.contains(name)) return !required || fail(std::string("\"") + name + "\" is missing");
        const Json& v = j_[name];
        // The parser marks a number unsigned only when it is written as a plain whole number that
        // fits 64 bits, so -1, 1.0 and 1e3 are refused here.
        if (!v.is_number_unsigned()) return fail(std::string("\"") + name + "\" must be a whole number, 0 or more");
        out = v.get<std::uint64_t>();
        return true;
    }
    // `low` must not be negative, as the bounds are compared as unsigned numbers.
    bool number(const char* name, int& out, int low, int high, bool required = true) {
        std::uint64_t v = 0;
        if (!j_.contains(name)) return !required || fail(std::string("\"") + name + "\" is missing");
        // The range is tested in 64 bits before the value is narrowed: with the range 1 to 4,
        // 4294967297 is refused here, whereas cut to 32 bits first it would pass as 1. The
        // complaint about the range replaces the one count() left.
        if (!count(name, v) || v < static_cast<std::uint64_t>(low) || v > static_cast<std::uint64_t>(high))
            return fail(std::string("\"") + name + "\" must be a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high));
        out = static_cast<int>(v);
        return true;
    }
    // A flag is optional in every message: when absent, `out` keeps the default its struct gave
    // it.
    bool flag(const char* name, bool& out) {
        if (!j_.contains(name)) return true;
        if (!j_[name].is_boolean()) return fail(std::string("\"") + name + "\" must be true or false");
        out = j_[name].get<bool>();
        return true;
    }
    // The result is false every time, so a call can end an && chain or be assigned straight to
    // `ok`. A later complaint replaces an earlier one.
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

    // A field name as a message may show it: printable ASCII, cut short.
    static std::string shown(const std::string& s) {
        std::string out;
        for (char c : s.substr(0, 40)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
        return out;
    }

private:
    const Json& j_;
    std::string& error_;
};

// Both length bounds are inclusive. Digits are accepted in either case; `letters` widens a-f to
// a-z, and capitals are refused.
bool allOf(std::string_view text, std::size_t low, std::size_t high, bool letters) {
    if (text.size() < low || text.size() > high) return false;
    for (char c : text) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= (letters ? 'z' : 'f'));
        if (!ok) return false;
    }
    return true;
}

// One key in the notation, read to the key the game takes.
bool oneKey(const std::string& notation, std::string& key, std::string& error) {
    KeyList keys;
    KeyNotationError why;
    if (!readKeyNotation(notation, false, keys, why)) {
        error = "\"key\": " + why.problem;
        return false;
    }
    // A notation can stand for several keys or for none; either is refused, and `key` is left
    // untouched.
    if (keys.size() != 1) {
        error = "\"key\" must be exactly one key";
        return false;
    }
    key = keys[0];
    return true;
}

// A key that the notation cannot express makes writeKeyNotation throw. The exception ends here as
// "", which the writers pass on as an empty frame.
std::string notationOf(const std::string& key) {
    try {
        return writeKeyNotation({key});
    } catch (const std::exception&) {
        return "";
    }
}

// The frame as a JSON object with a known type, or the complaint.
std::optional<Json> objectOf(std::string_view frame, std::string& type, std::string& error, std::size_t limit) {
    // Tested before parsing, so an oversized frame costs no parser work.
    if (frame.size() > limit) {
        error = "the message is longer than " + std::to_string(limit) + " bytes";
        return std::nullopt;
    }
    // A field given twice would be read as its last value by this reader
    // and maybe as its first by another: such an object is refused.
    std::vector<std::set<std::string>> open;
    std::string repeated;
    Json j = Json::parse(
        frame,
        [&](int, Json::parse_event_t event, Json& parsed) {
            // `open` holds one set of names per object still open, the innermost last, so a name
            // is compared only with those of its own object. Every seat of a presence may have its
            // "name", while {"n":1,"n":2} leaves "n" in `repeated`.
            if (event == Json::parse_event_t::object_start) open.emplace_back();
            if (event == Json::parse_event_t::object_end && !open.empty()) open.pop_back();
            // insert() reports false for a name already in the set. Once `repeated` is filled the
            // test stops early, so the complaint names the first repeat.
            if (event == Json::parse_event_t::key && !open.empty() && repeated.empty() &&
                !open.back().insert(parsed.get<std::string>()).second)
                repeated = parsed.get<std::string>();
            // Returning false would drop the value from the result.
            return true;
        },
        false);
    // The last argument of the parse call turns exceptions off, so broken JSON arrives as a
    // discarded value. This test comes first because `repeated` may already be set by the part
    // read before the error.
    if (j.is_discarded()) {
        error = "the message is not JSON";
        return std::nullopt;
    }
    if (!repeated.empty()) {
        error = "the field \"" + Fields::shown(repeated) + "\" is given twice";
        return std::nullopt;
    }
    if (!j.is_object()) {
        error = "the message is not a JSON object";
        return std::nullopt;
    }
    if (!j.contains("type") || !j["type"].is_string()) {
        error = "the message has no \"type\"";
        return std::nullopt;
    }
    type = j["type"].get<std::string>();
    return j;
}

// The wide range only keeps the number within an int; any version but this one is refused by the
// second test, which names both.
bool version(Fields& f) {
    int v = 0;
    if (!f.number("v", v, 0, 1000000)) return false;
    if (v != kProtocolVersion)
        return f.fail("protocol version " + std::to_string(v) + " is not spoken here (this is version " +
                      std::to_string(kProtocolVersion) + ")");
    return true;
}

// Written on one line with UTF-8 left as it is. Bytes that are not valid UTF-8, in a name for
// example, become the replacement character, where the default handler would throw.
std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

bool isRoomCode(std::string_view text) { return allOf(text, kMinRoomCode, kMaxRoomCode, true); }
bool isToken(std::string_view text) { return allOf(text, kMinToken, kMaxToken, false); }
// Sixteen hex digits are the 64 bits of lockstepDigest.
bool isDigest(std::string_view text) { return allOf(text, 16, 16, false); }

bool isChatText(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t n = decodeUtf8(text, i, c);
        // A length of 0 must end the loop, since `i` would never advance. Control characters are
        // refused, 0x7f to 0x9f among them, and so are the line and paragraph separators U+2028
        // and U+2029, so a chat text stays on one line.
        if (n == 0 || c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029) return false;
        i += n;
        ++characters;
    }
    // Counts code points, not bytes, and refuses an empty text.
    return characters >= 1 && characters <= kMaxChatCharacters;
}

// `m` is filled as the checks go and moved into the result only at the end, so values stored by a
// branch that failed are dropped with it.
MessageRead<ClientMessage> readClientMessage(std::string_view frame) {
    MessageRead<ClientMessage> read;
    std::string type;
    std::optional<Json> j = objectOf(frame, type, read.error, kMaxFrameBytes);
    if (!j) return read;
    Fields f(*j, read.error);
    ClientMessage m;
    std::string notation;
    bool ok = false;
    if (type == "create") {
        m.type = ClientMessage::Type::Create;
        std::uint64_t seed = 0;
        ok = f.only({"v", "seed", "public"}) && version(f) && f.count("seed", seed, false) &&
             f.flag("public", m.listed);
        // Without this test a create that names no seed would look like one asking for seed 0.
        if (ok && f.has("seed")) {
            if (seed > 0xFFFFFFFFu) ok = f.fail("\"seed\" must be a whole number from 0 to 4294967295");
            m.seed = static_cast<std::uint32_t>(seed);
        }
    } else if (type == "join") {
        m.type = ClientMessage::Type::Join;
        int seat = 0;
        // One byte more than the limit is let through for the room and the token, so that a text
        // just too long is refused below as not being a room code or token.
        ok = f.only({"v", "room", "seat", "watch", "token"}) && version(f) && f.text("room", m.room, kMaxRoomCode + 1) &&
             f.number("seat", seat, 1, kSeats, false) && f.flag("watch", m.watch) &&
             f.text("token", m.token, kMaxToken + 1, false);
        if (ok && f.has("seat")) m.seat = seat;
        if (ok && !isRoomCode(m.room)) ok = f.fail("\"room\" is not a room code");
        if (ok && f.has("token") && !isToken(m.token)) ok = f.fail("\"token\" is not a token");
        // A seat may be asked for without a token, but not the other way round.
        if (ok && f.has("token") && !m.seat) ok = f.fail("a \"token\" needs its \"seat\"");
        if (ok && m.watch && (m.seat || f.has("token"))) ok = f.fail("a spectator takes no seat and no token");
    } else if (type == "key") {
        m.type = ClientMessage::Type::Key;
        // oneKey writes its complaint into the same string as `f`, and runs only when `notation`
        // has been read.
        ok = f.only({"key", "at"}) && f.text("key", notation, 64) && f.count("at", m.at) &&
             oneKey(notation, m.key, read.error);
    } else if (type == "check") {
        m.type = ClientMessage::Type::Check;
        // This bounds the length from above only; isDigest then asks for exactly 16.
        ok = f.only({"n", "digest"}) && f.count("n", m.n) && f.text("digest", m.digest, 16);
        if (ok && !isDigest(m.digest)) ok = f.fail("\"digest\" must be 16 lowercase hex digits");
    } else if (type == "chat") {
        m.type = ClientMessage::Type::Chat;
        // A character takes at most four bytes in UTF-8, so 200 characters may need 800 bytes.
        // isChatText then counts the characters themselves.
        ok = f.only({"text"}) && f.text("text", m.text, 4 * kMaxChatCharacters);
        if (ok && !isChatText(m.text))
            ok = f.fail("\"text\" must be 1 to 200 characters of UTF-8 without control characters");
    } else if (type == "takeover") {
        m.type = ClientMessage::Type::Takeover;
        int seat = 0;
        // Seat 1 cannot be named here: the range starts at 2.
        ok = f.only({"seat"}) && f.number("seat", seat, 2, kSeats);
        m.seat = seat;
    } else if (type == "resync") {
        m.type = ClientMessage::Type::Resync;
        // With an empty list only "type" may be present.
        ok = f.only({});
    } else {
        read.error = "unknown message type \"" + Fields::shown(type) + "\"";
    }
    if (ok) read.message = std::move(m);
    return read;
}

// Follows the same pattern as readClientMessage, but with the server's own frame limit.
MessageRead<ServerMessage> readServerMessage(std::string_view frame) {
    MessageRead<ServerMessage> read;
    std::string type;
    std::optional<Json> j = objectOf(frame, type, read.error, kMaxServerFrameBytes);
    if (!j) return read;
    Fields f(*j, read.error);
    ServerMessage m;
    std::string notation;
    bool ok = false;
    if (type == "welcome") {
        m.type = ServerMessage::Type::Welcome;
        std::uint64_t seed = 0;
        // Seat 0 is accepted here, unlike in a key message, and the token may be absent; the seed
        // is required.
        ok = f.only({"v", "room", "link", "seat", "token", "seed", "keys"}) && version(f) &&
             f.text("room", m.room, kMaxRoomCode) && f.text("link", m.link, kMaxLink) &&
             f.number("seat", m.seat, 0, kSeats) && f.text("token", m.token, kMaxToken, false) &&
             f.count("seed", seed);
        if (ok && seed > 0xFFFFFFFFu) ok = f.fail("\"seed\" must be a whole number from 0 to 4294967295");
        m.seed = static_cast<std::uint32_t>(seed);
        if (ok && !isRoomCode(m.room)) ok = f.fail("\"room\" is not a room code");
        if (ok && f.has("token") && !isToken(m.token)) ok = f.fail("\"token\" is not a token");
        // has() must come first: `j` is not const here, so operator[] would add a null "keys" to
        // the object if it were missing.
        if (ok && (!f.has("keys") || !(*j)["keys"].is_array())) ok = f.fail("\"keys\" must be a list");
        if (ok) {
            for (const Json& k : (*j)["keys"]) {
                // The order matters: the elements are looked at only once the entry is known to be
                // a list of two. [2, "a"] has the right shape, [0, "a"] does not.
                if (!k.is_array() || k.size() != 2 || !k[0].is_number_unsigned() || k[0].get<std::uint64_t>() < 1 ||
                    k[0].get<std::uint64_t>() > kSeats || !k[1].is_string()) {
                    ok = f.fail("every one of \"keys\" must be [seat, \"key\"]");
                    break;
                }
                std::string key;
                if (!oneKey(k[1].get<std::string>(), key, read.error)) {
                    ok = false;
                    break;
                }
                // The keys keep the order of the frame.
                m.keys.emplace_back(k[0].get<int>(), std::move(key));
            }
        }
    } else if (type == "key") {
        m.type = ServerMessage::Type::Key;
        ok = f.only({"n", "seat", "key"}) && f.count("n", m.n) && f.number("seat", m.seat, 1, kSeats) &&
             f.text("key", notation, 64) && oneKey(notation, m.key, read.error);
        if (ok && m.n == 0) ok = f.fail("\"n\" counts from 1");
    } else if (type == "refused") {
        m.type = ServerMessage::Type::Refused;
        ok = f.only({"at", "seat", "reason"}) && f.count("at", m.at) && f.number("seat", m.seat, 0, kSeats) &&
             f.text("reason", m.reason, kMaxReason);
    } else if (type == "presence") {
        m.type = ServerMessage::Type::Presence;
        ok = f.only({"asked", "seats", "watchers"}) && f.number("asked", m.asked, 0, kSeats) &&
             f.number("watchers", m.watchers, 0, 1000000);
        // The length is limited before any seat is read.
        if (ok && (!f.has("seats") || !(*j)["seats"].is_array() || (*j)["seats"].size() > kSeats))
            ok = f.fail("\"seats\" must be a list of at most 4 seats");
        if (ok) {
            for (const Json& s : (*j)["seats"]) {
                SeatPresence p;
                // A seat's complaint goes into its own string so that it can be put behind a
                // prefix, as in: a seat of "seats": "name" is too long.
                std::string why;
                Fields sf(s, why);
                if (!s.is_object() || !sf.only({"seat", "name", "taken", "connected", "takenOver"}) ||
                    !sf.number("seat", p.seat, 1, kSeats) || !sf.text("name", p.name, kMaxName) ||
                    !sf.flag("taken", p.taken) || !sf.flag("connected", p.connected) ||
                    !sf.flag("takenOver", p.takenOver)) {
                    // Every failed check of `sf` leaves a text, so an empty `why` means that the
                    // entry was not an object.
                    ok = f.fail("a seat of \"seats\": " + (why.empty() ? std::string("not an object") : why));
                    break;
                }
                m.seats.push_back(std::move(p));
            }
        }
    } else if (type == "desync") {
        m.type = ServerMessage::Type::Desync;
        ok = f.only({"n"}) && f.count("n", m.n);
    } else if (type == "chat") {
        m.type = ServerMessage::Type::Chat;
        ok = f.only({"seat", "name", "text"}) && f.number("seat", m.seat, 0, kSeats) &&
             f.text("name", m.name, kMaxName) && f.text("text", m.text, 4 * kMaxChatCharacters);
        if (ok && !isChatText(m.text)) ok = f.fail("\"text\" is not chat text");
    } else if (type == "error") {
        m.type = ServerMessage::Type::Error;
        ok = f.only({"reason"}) && f.text("reason", m.reason, kMaxReason);
    } else if (type == "restarting") {
        m.type = ServerMessage::Type::Restarting;
        ok = f.only({});
    } else {
        read.error = "unknown message type \"" + Fields::shown(type) + "\"";
    }
    if (ok) read.message = std::move(m);
    return read;
}

// Optional fields are written only when set, because the reader tells absent from given by has().
std::string writeClientMessage(const ClientMessage& m) {
    Json j;
    switch (m.type) {
    case ClientMessage::Type::Create:
        j = {{"type", "create"}, {"v", kProtocolVersion}};
        if (m.seed) j["seed"] = *m.seed;
        if (m.listed) j["public"] = true;
        break;
    case ClientMessage::Type::Join:
        j = {{"type", "join"}, {"v", kProtocolVersion}, {"room", m.room}};
        if (m.seat) j["seat"] = *m.seat;
        if (m.watch) j["watch"] = true;
        // An empty token has to be left out: the reader would refuse it as not being a token.
        if (!m.token.empty()) j["token"] = m.token;
        break;
    case ClientMessage::Type::Key: {
        std::string notation = notationOf(m.key);
        // Returns before any JSON is built, so the caller must take "" as nothing to send.
        if (notation.empty()) return "";
        j = {{"type", "key"}, {"key", notation}, {"at", m.at}};
        break;
    }
    case ClientMessage::Type::Check: j = {{"type", "check"}, {"n", m.n}, {"digest", m.digest}}; break;
    case ClientMessage::Type::Chat: j = {{"type", "chat"}, {"text", m.text}}; break;
    // An unset seat goes out as 0, which readClientMessage refuses.
    case ClientMessage::Type::Takeover: j = {{"type", "takeover"}, {"seat", m.seat.value_or(0)}}; break;
    case ClientMessage::Type::Resync: j = {{"type", "resync"}}; break;
    }
    return dumped(j);
}

std::string writeServerMessage(const ServerMessage& m) {
    Json j;
    switch (m.type) {
    case ServerMessage::Type::Welcome: {
        // Made as an array from the start, since a default Json is null: with no keys played it
        // would be written as null, and the reader wants a list.
        Json keys = Json::array();
        for (const auto& [seat, key] : m.keys) {
            std::string notation = notationOf(key);
            // One key without a notation gives up the whole welcome, as leaving it out would hand
            // the client a different sequence of keys.
            if (notation.empty()) return "";
            keys.push_back(Json::array({seat, notation}));
        }
        j = {{"type", "welcome"}, {"v", kProtocolVersion}, {"room", m.room}, {"link", m.link}, {"seat", m.seat}};
        if (!m.token.empty()) j["token"] = m.token;
        j["seed"] = m.seed;
        j["keys"] = std::move(keys);
        break;
    }
    case ServerMessage::Type::Key: {
        std::string notation = notationOf(m.key);
        if (notation.empty()) return "";
        j = {{"type", "key"}, {"n", m.n}, {"seat", m.seat}, {"key", notation}};
        break;
    }
    case ServerMessage::Type::Refused: j = {{"type", "refused"}, {"at", m.at}, {"seat", m.seat}, {"reason", m.reason}}; break;
    case ServerMessage::Type::Presence: {
        // An explicit array for the same reason as the keys of a welcome: no seats must be written
        // as [].
        Json seats = Json::array();
        for (const SeatPresence& s : m.seats)
            seats.push_back({{"seat", s.seat},
                             {"name", s.name},
                             {"taken", s.taken},
                             {"connected", s.connected},
                             {"takenOver", s.takenOver}});
        j = {{"type", "presence"}, {"asked", m.asked}, {"seats", std::move(seats)}, {"watchers", m.watchers}};
        break;
    }
    case ServerMessage::Type::Desync: j = {{"type", "desync"}, {"n", m.n}}; break;
    case ServerMessage::Type::Chat: j = {{"type", "chat"}, {"seat", m.seat}, {"name", m.name}, {"text", m.text}}; break;
    case ServerMessage::Type::Error: j = {{"type", "error"}, {"reason", m.reason}}; break;
    case ServerMessage::Type::Restarting: j = {{"type", "restarting"}}; break;
    }
    return dumped(j);
}

}  // namespace vorx::online
