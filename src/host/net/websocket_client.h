#pragma once
// A WebSocket client for the native programs: connects to a room server's
// /ws, sends text messages and waits for the next one with a time limit.
// One thread uses it; every wait runs the client's own event loop, which
// also answers the server's pings.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorx {

// The connection could not be made or was lost; the message is one line.
struct NetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class WebSocketClient {
public:
    WebSocketClient();
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Connects (again, after a loss) to ws://host:port/ws; throws NetError.
    void connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
    bool connected() const;
    // Throws NetError when the connection is gone.
    void send(const std::string& text);
    // The next message, waiting at most `timeout` (0: only one that has
    // arrived already); nothing when none came (or the connection is gone:
    // see connected(), closeReason()).
    std::optional<std::string> receive(std::chrono::milliseconds timeout);
    // Why the connection ended, once it has.
    const std::string& closeReason() const;
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vorx
