#pragma once
// The links a native client is given: a server's address for a new room,
//   http://HOST:PORT/
// and a room's link, with a seat and its token for a rejoin,
//   http://HOST:PORT/?room=CODE[&seat=N&token=T]
// read into their parts; https:// in place of http:// for a server that
// serves TLS. A bad link is refused with one line saying why.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorx::online {

struct RoomLinkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RoomLink {
    std::string host;  // a name or a numeric address ([...] taken off an IPv6 one)
    bool secure = false;     // https://: the line is TLS, the server's certificate verified
    std::uint16_t port = 80; // 443 for https:// when the link names none
    std::string room;  // empty: no room named
    std::optional<int> seat;
    std::string token;
};

// Throws RoomLinkError.
RoomLink parseRoomLink(const std::string& text);

}  // namespace vorx::online
