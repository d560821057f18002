#pragma once
// A WebSocket client for the native programs: connects to a room server's
// /ws, plain (ws://) or over TLS (wss://), sends text messages and waits for
// the next one with a time limit. One thread uses it; every wait runs the
// client's own event loop, which also answers the server's pings.
//
// Over TLS the server's certificate must verify against the authorities
// trusted (the system's, or the ones given in their place) and name the
// host dialled; one that does not is refused, never talked to in plain text.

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

// The server answered with a certificate that does not verify: no attempt
// to that server can succeed as it is.
struct UntrustedServer : NetError {
    using NetError::NetError;
};

// How the line is made.
struct LineSecurity {
    bool tls = false;
    // With tls: the authorities trusted, as PEM certificates, in place of
    // the system's; empty: the system's (OpenSSL's default paths, which
    // SSL_CERT_FILE and SSL_CERT_DIR can change).
    std::string authorities;
    // Where `authorities` came from, for the line that refuses them.
    std::string authoritiesSource;
};

class WebSocketClient {
public:
    // Throws InputError (host/common/input_error.h) when `security`'s
    // authorities hold no certificate that can be read.
    explicit WebSocketClient(const LineSecurity& security = {});
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Connects (again, after a loss) to ws://host:port/ws, or wss:// with
    // TLS; throws NetError, UntrustedServer for a certificate refused.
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
