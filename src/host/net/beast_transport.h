#pragma once
// The native clients' line to a room server (online/transport.h), a
// WebSocket on Beast. Connecting blocks for at most a couple of seconds (the
// online host calls it from a wait, and tries again with growing pauses);
// sending and receiving never block. The window idles on its own host, which
// shows its frames meanwhile; the runner's headless host waits no time, so
// the runner idles on the line itself. A line to an https:// server is TLS,
// and a server whose certificate does not verify ends the run (LineError).

#include <cstdint>
#include <deque>
#include <string>

#include "host/net/websocket_client.h"
#include "online/transport.h"

namespace vorx {

class BeastTransport : public online::Transport {
public:
    // `idleOnLine`: wait on the line when idle (the runner), rather than on
    // the edge host. Throws InputError for authorities that cannot be read.
    BeastTransport(std::string host, std::uint16_t port, bool idleOnLine, const LineSecurity& security = {});

    void connect() override;
    State state() const override;
    void send(const std::string& frame) override;
    std::optional<std::string> receive() override;
    void idle(Host& inner, const Screen& screen) override;
    std::string problem() const override { return problem_; }

private:
    std::string host_;
    std::uint16_t port_;
    bool idleOnLine_;
    WebSocketClient client_;
    std::deque<std::string> arrived_;
    std::string problem_;
};

}  // namespace vorx
