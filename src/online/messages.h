#pragma once
// The online protocol's messages (docs/protocol.md lists them): one JSON
// object per WebSocket text frame, each with a "type"; a client's frame is
// at most 4096 bytes.
// The readers check every field's kind and limits and refuse anything else
// (malformed JSON, an unknown type or field, a value out of range) with one
// line saying why; they never throw, so the page builds them as they are.
// The writers make the frames the readers accept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorx::online {

// The version a client and a server speak, and the oldest one they still
// take: version 2 added `ping` and `pong`, which a version 1 peer never sends.
inline constexpr int kProtocolVersion = 2;
inline constexpr int kOldestProtocolVersion = 1;
inline constexpr std::size_t kMaxFrameBytes = 4096;
// A welcome carries every key of the room so far: a long match is tens of
// thousands of them, so what the server sends may be longer.
inline constexpr std::size_t kMaxServerFrameBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxChatCharacters = 200;
inline constexpr int kSeats = 4;
// A room code: 8 to 32 lowercase letters and digits (the server makes 16
// hex digits, 64 random bits). A token: 32 to 128 lowercase hex digits.
inline constexpr std::size_t kMinRoomCode = 8, kMaxRoomCode = 32;
inline constexpr std::size_t kMinToken = 32, kMaxToken = 128;
inline constexpr std::size_t kMaxReason = 300, kMaxName = 64, kMaxLink = 512;

// What a client sends.
struct ClientMessage {
    enum class Type { Create, Join, Key, Check, Chat, Takeover, Resync, Ping } type = Type::Resync;
    // create, join: the protocol version the client speaks
    int version = kProtocolVersion;
    // create: the room's seed (none: the server picks one); listed on the front page
    std::optional<std::uint32_t> seed;
    bool listed = false;
    // join
    std::string room;
    std::optional<int> seat;  // join: the seat asked for (1..4); takeover: the seat (2..4)
    bool watch = false;
    std::string token;
    // key: one key as the game takes it (the notation already read), and
    // how many accepted keys the client had played when it was sent
    std::string key;
    std::uint64_t at = 0;
    // check: after n accepted keys, the digest (16 lowercase hex digits)
    std::uint64_t n = 0;
    std::string digest;
    // chat: UTF-8, 1 to 200 characters, no control characters
    std::string text;
};

struct SeatPresence {
    int seat = 0;
    std::string name;  // UTF-8
    bool taken = false, connected = false, takenOver = false;
};

// What the server sends.
struct ServerMessage {
    enum class Type { Welcome, Key, Refused, Presence, Desync, Chat, Error, Restarting, Pong } type = Type::Error;
    // welcome: the protocol version the server speaks (2 and later answer pings)
    int version = kProtocolVersion;
    std::string room, link, token;
    int seat = 0;  // welcome: yours (0: watching); key, refused, chat: whose
    std::uint32_t seed = 0;
    std::vector<std::pair<int, std::string>> keys;  // welcome: every accepted key so far, with its seat
    // key: number n (from 1), for `seat`; refused: at; desync: n
    std::uint64_t n = 0, at = 0;
    std::string key;
    // presence
    int asked = 0;
    std::vector<SeatPresence> seats;
    int watchers = 0;
    // chat: name and text; refused, error: reason
    std::string name, text, reason;
};

template <typename Message>
struct MessageRead {
    std::optional<Message> message;
    std::string error;  // one line, when there is no message
};

MessageRead<ClientMessage> readClientMessage(std::string_view frame);
MessageRead<ServerMessage> readServerMessage(std::string_view frame);

// The frames; a key the notation cannot write gives "" (the page's keys
// are always writable).
std::string writeClientMessage(const ClientMessage& m);
std::string writeServerMessage(const ServerMessage& m);

// Checks shared by the readers and the server.
bool isRoomCode(std::string_view text);
bool isToken(std::string_view text);
bool isDigest(std::string_view text);
// 1..200 characters of well-formed UTF-8 without control characters.
bool isChatText(std::string_view text);

}  // namespace vorx::online
