#pragma once
// What a client may send, read from one WebSocket text frame: one JSON
// object of at most 4096 bytes with a "type" and that type's fields, each
// of the right kind and within its limits. Anything else is refused with
// one line saying why, which the server sends back as an error.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorx::server {

inline constexpr std::size_t kMaxClientMessage = 4096;
inline constexpr std::size_t kMaxChatCharacters = 200;
inline constexpr int kProtocolVersion = 1;

struct ProtocolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ClientMessage {
    enum class Type { Create, Join, Key, Check, Chat, Takeover, Resync } type = Type::Resync;
    // create
    std::optional<std::uint32_t> seed;
    bool listed = false;
    // join
    std::string room;
    std::optional<int> seat;  // join (1..4), takeover (2..4)
    bool watch = false;
    std::string token;
    // key: one key as the game takes it (the notation read), and the number
    // of accepted keys the client had played when it was pressed
    std::string key;
    std::uint64_t at = 0;
    // check
    std::uint64_t n = 0;
    std::string digest;
    // chat, UTF-8, at most 200 characters
    std::string text;
};

// Throws ProtocolError.
ClientMessage readClientMessage(std::string_view frame);

}  // namespace vorx::server
