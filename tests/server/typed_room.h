#pragma once
// A room of a planned match played by protocol clients, one a seat, each on
// a server of its own choosing: each types its seat's keys at its own waits
// and follows every key the room accepts. A client whose line closes comes
// again with its seat's token (to the server `portOf` names then) and
// sends its un-echoed key again at the same count, as the online host
// does; a refused key is noted, never dropped silently. One thread polls
// every room.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/common/key_notation.h"
#include "host/net/websocket_client.h"
#include "seated_keys.h"

namespace vorx::test {

class TypedRoom {
public:
    using Clock = std::chrono::steady_clock;
    // The server a seat reaches (it may change between connections: a balancer).
    using PortOf = std::function<std::uint16_t(int seat)>;

    struct Seat {
        int seat = 0;
        std::unique_ptr<WebSocketClient> ws;
        std::string token;
        bool welcomed = false;
        std::vector<std::string> log;     // the room's keys as this client has them
        std::optional<std::size_t> sent;  // the count its un-echoed key was sent at
        Clock::time_point lastKey{}, nextTry{};
        int reconnects = 0;
        std::vector<std::string> refusals;  // every refused and error message
    };

    TypedRoom(std::uint32_t seed, std::vector<tools::SeatedKey> plan, int seats, PortOf portOf)
        : seed_(seed), plan_(std::move(plan)), portOf_(std::move(portOf)) {
        for (int s = 1; s <= seats; ++s) {
            seats_.emplace_back();
            seats_.back().seat = s;
        }
    }

    // One round for every seat: reconnects a closed line, reads what came,
    // types the next key where it is this seat's. `typing` false: only reads.
    void poll(bool typing = true) {
        for (Seat& s : seats_) pollSeat(s, typing);
    }

    bool done() const {
        for (const Seat& s : seats_)
            if (s.log.size() < plan_.size()) return false;
        return true;
    }
    const std::string& code() const { return code_; }
    const std::vector<Seat>& seats() const { return seats_; }
    std::vector<Seat>& seats() { return seats_; }
    const std::vector<tools::SeatedKey>& plan() const { return plan_; }
    // Every line of every seat closes at once, with no goodbye.
    void dropAll() {
        for (Seat& s : seats_) s.ws.reset();
    }

private:
    void pollSeat(Seat& s, bool typing) {
        const auto now = Clock::now();
        if (!s.ws || !s.ws->connected()) {
            // Seat 1 makes the room; the others wait for its code.
            if ((s.seat > 1 && code_.empty()) || now < s.nextTry) return;
            if (s.ws) ++s.reconnects;
            s.welcomed = false;
            s.sent.reset();
            s.nextTry = now + std::chrono::milliseconds(200);
            s.ws = std::make_unique<WebSocketClient>();
            try {
                s.ws->connect("127.0.0.1", portOf_(s.seat), std::chrono::seconds(2));
                nlohmann::json hello = {{"v", 1}};
                if (code_.empty()) {
                    hello["type"] = "create";
                    hello["seed"] = seed_;
                } else {
                    hello["type"] = "join";
                    hello["room"] = code_;
                    hello["seat"] = s.seat;
                    if (!s.token.empty()) hello["token"] = s.token;
                }
                s.ws->send(hello.dump());
            } catch (const NetError&) {
                s.ws.reset();
                return;
            }
        }
        while (auto text = s.ws->receive(std::chrono::milliseconds(0))) {
            nlohmann::json m = nlohmann::json::parse(*text);
            const std::string type = m["type"];
            if (type == "welcome") {
                s.welcomed = true;
                if (code_.empty()) code_ = m["room"];
                if (m.contains("token") && !m["token"].get<std::string>().empty()) s.token = m["token"];
                std::vector<std::string> keys;
                for (const auto& k : m["keys"]) keys.push_back(k[1]);
                if (keys.size() > s.log.size()) s.lastKey = now;
                s.log = std::move(keys);
            } else if (type == "key") {
                if (m["n"] == s.log.size() + 1) {
                    s.log.push_back(m["key"]);
                    s.lastKey = now;
                }
            } else if (type == "refused" || type == "error") {
                s.refusals.push_back(*text);
            }
        }
        if (s.sent && s.log.size() > *s.sent) s.sent.reset();
        const std::size_t at = s.log.size();
        if (typing && s.welcomed && !s.sent && at < plan_.size() && plan_[at].seat == s.seat) {
            try {
                s.ws->send(nlohmann::json{{"type", "key"}, {"key", writeKeyNotation({plan_[at].key})}, {"at", at}}.dump());
                s.sent = at;
            } catch (const NetError&) {
            }
        }
    }

    std::uint32_t seed_;
    std::vector<tools::SeatedKey> plan_;
    PortOf portOf_;
    std::string code_;
    std::vector<Seat> seats_;
};

}  // namespace vorx::test
