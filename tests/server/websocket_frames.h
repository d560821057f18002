#pragma once
// What the tests' TCP relays see of a WebSocket connection passing through
// them: the HTTP upgrade, then whole frames one at a time (a client's
// unmasked), so that a relay can act at a chosen message and pass the rest
// on byte for byte.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vorx::test::websocket_frames {

inline bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The length of the whole frame at the start of `b` and its unmasked
// payload, or nothing while it has not all come.
inline std::optional<std::size_t> frame(const std::string& b, std::string& payload) {
    if (b.size() < 2) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    std::size_t at = 2;
    std::uint64_t length = byte(1) & 0x7f;
    const int extra = length == 126 ? 2 : length == 127 ? 8 : 0;
    if (b.size() < at + extra) return std::nullopt;
    if (extra > 0) {
        length = 0;
        for (int i = 0; i < extra; ++i) length = length << 8 | byte(at++);
    }
    const bool masked = byte(1) & 0x80;
    const std::size_t maskAt = at;
    if (masked) at += 4;
    if (b.size() < at + length) return std::nullopt;
    payload.assign(b, at, length);
    if (masked)
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ b[maskAt + i % 4]);
    return at + length;
}

// One direction of a connection: the HTTP upgrade goes through as it
// comes, then whole frames, each seen by `look` (false: stop here).
struct Direction {
    std::string buffer;
    bool upgraded = false;
    template <typename Look>
    bool pass(int to, Look look) {
        if (!upgraded) {
            const std::size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) return true;
            if (!sendAll(to, buffer.data(), end + 4)) return false;
            buffer.erase(0, end + 4);
            upgraded = true;
        }
        std::string payload;
        while (std::optional<std::size_t> size = frame(buffer, payload)) {
            bool forward = true;
            const bool goOn = look(payload, forward);
            if (forward && !sendAll(to, buffer.data(), *size)) return false;
            buffer.erase(0, *size);
            if (!goOn) return false;
        }
        return true;
    }
};

inline bool isKey(const std::string& payload) { return payload.find("\"type\":\"key\"") != std::string::npos; }

}  // namespace vorx::test::websocket_frames
