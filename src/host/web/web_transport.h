#pragma once
// The page's line to its server: the browser's WebSocket through
// Emscripten's API (emscripten/websocket.h). The browser calls back on its
// own events, while the game is suspended in one of its waits; the frames
// wait here until the online host takes them at its next wait.

#include <deque>
#include <optional>
#include <string>

#include "online/transport.h"

namespace vorx {

class WebTransport : public online::Transport {
public:
    // `url`: ws://HOST:PORT/ws (wss:// for a page on https).
    explicit WebTransport(std::string url);
    ~WebTransport() override;
    WebTransport(const WebTransport&) = delete;
    WebTransport& operator=(const WebTransport&) = delete;

    void connect() override;
    State state() const override { return state_; }
    void send(const std::string& frame) override;
    std::optional<std::string> receive() override;

    // Called by the browser's events (public for the callbacks only).
    void opened() { state_ = State::Open; }
    void arrived(std::string frame) { inbox_.push_back(std::move(frame)); }
    void closed() { state_ = State::Closed; }

private:
    void drop();

    std::string url_;
    int socket_ = 0;
    State state_ = State::Closed;
    std::deque<std::string> inbox_;
};

}  // namespace vorx
