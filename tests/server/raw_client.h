#pragma once
// A client that speaks the room protocol by hand, for tests that send what
// no well-behaved client would: it keeps every message it is sent and waits
// for the next one of a given type.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/net/websocket_client.h"

namespace vorx::test {

class RawClient {
public:
    explicit RawClient(std::uint16_t port) { socket.connect("127.0.0.1", port, std::chrono::seconds(5)); }

    void send(const nlohmann::json& message) { socket.send(message.dump()); }
    void sendText(const std::string& text) { socket.send(text); }

    // The next message of `type` (skipping others, which are kept), or
    // nothing within `timeout`.
    std::optional<nlohmann::json> next(const std::string& type,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline) return std::nullopt;
            auto text = socket.receive(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
            if (!text) {
                if (!socket.connected()) return std::nullopt;
                continue;
            }
            nlohmann::json m = nlohmann::json::parse(*text);
            received.push_back(m);
            if (m["type"] == type) return m;
        }
    }
    // Waits until the server has closed the connection (true) or the time is up.
    bool closedWithin(std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (socket.connected() && std::chrono::steady_clock::now() < deadline) {
            if (auto text = socket.receive(std::chrono::milliseconds(50))) received.push_back(nlohmann::json::parse(*text));
        }
        return !socket.connected();
    }

    WebSocketClient socket;
    std::vector<nlohmann::json> received;
};

}  // namespace vorx::test
