#pragma once
// The page's line to its server: the browser's WebSocket through
// Emscripten's API (emscripten/websocket.h). The browser calls back on its
// own events, while the game is suspended in one of its waits; the frames
// wait here until the online host takes them, woken by their arrival. After
// a try that failed, the next socket waits until a plain request to the
// server is answered.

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
    // Shows the screen, then waits a hundredth of a second at most: a key
    // typed or a frame that arrives ends the wait at once.
    void idle(Host& inner, const Screen& screen) override;

    // Called by the browser's events (public for the callbacks only); each
    // ends the online host's idle wait.
    void opened();
    void arrived(std::string frame);
    void closed();

private:
    void drop();
    void openSocket();
    void advanceProbe();

    std::string url_, probeUrl_;
    int socket_ = 0;
    State state_ = State::Closed;
    // Tries in a row that never opened, and the plain request under way
    // before the next socket (0: none).
    int failures_ = 0, probe_ = 0;
    double probeStarted_ = 0.0;  // on the page's clock, in milliseconds
    static constexpr double kProbeMs = 1000.0;
    bool tried_ = false, opened_ = false;
    std::deque<std::string> inbox_;
};

}  // namespace vorx
