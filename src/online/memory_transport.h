#pragma once
// A transport in memory, for tests: what the client sends is kept in
// `sent`, what the test puts in `arriving` is received, and the line opens,
// fails or closes when the test says so.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "online/transport.h"

namespace vorx::online {

class MemoryTransport : public Transport {
public:
    std::vector<std::string> sent;
    std::deque<std::string> arriving;
    int connects = 0;
    // Each connect() opens the line at once, unless this says otherwise.
    std::function<State(int attempt)> onConnect;
    // Called whenever the client idles, before it waits; the test's server
    // answers from here.
    std::function<void()> onIdle;

    void connect() override {
        ++connects;
        state_ = onConnect ? onConnect(connects) : State::Open;
    }
    State state() const override { return state_; }
    void send(const std::string& frame) override {
        if (state_ == State::Open) sent.push_back(frame);
    }
    std::optional<std::string> receive() override {
        if (arriving.empty()) return std::nullopt;
        std::string f = std::move(arriving.front());
        arriving.pop_front();
        return f;
    }
    void idle(Host& inner, const Screen& screen) override {
        if (onIdle) onIdle();
        Transport::idle(inner, screen);
    }
    void close() { state_ = State::Closed; }

private:
    State state_ = State::Closed;
};

}  // namespace vorx::online
