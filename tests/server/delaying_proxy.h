#pragma once
// A TCP relay on 127.0.0.1 between clients and the real server that makes
// the line long: every byte arrives a fixed time after it was sent, each
// way. It can also cut the line (`hold`: nothing passes either way and no
// new connection reaches the server, as when a network goes; what was sent
// meanwhile waits, as TCP keeps it, and passes when the line is back), and
// have the server refuse one key: the client's n-th key frame reaches the
// server with a count it cannot take (and the refusal comes back with the
// count it was sent with). It reads the frames (unmasking the client's)
// for that, and counts how many of the client's keys were
// on their way at once. A thread per connection; it stops with its
// destructor.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <thread>

#include "loopback_sockets.h"

namespace vorx::test {

class DelayingProxy {
public:
    DelayingProxy(std::uint16_t serverPort, int oneWayMs) : serverPort_(serverPort), delay_(oneWayMs) {
        listener_ = listenOnLoopback(16, port_);
        if (listener_ < 0) return;
        accepting_ = std::thread([this] { serve(); });
    }
    ~DelayingProxy() {
        stop_ = true;
        if (accepting_.joinable()) accepting_.join();
        for (std::thread& t : relays_)
            if (t.joinable()) t.join();
        if (listener_ >= 0) ::close(listener_);
    }
    DelayingProxy(const DelayingProxy&) = delete;
    DelayingProxy& operator=(const DelayingProxy&) = delete;

    // 0 when it could not listen.
    std::uint16_t port() const { return port_; }
    // Cuts the line (true) or brings it back (false).
    void hold(bool on) { held_ = on; }
    // The client's `n`-th key frame (from 1, over all connections) goes to
    // the server with an `at` far past the room's count.
    void refuseKeyMessage(int n) { refuseAt_ = n; }
    int connections() const { return connections_; }
    // The most of the client's keys that were sent and not yet answered
    // (by the server's key for the client's seat, or a refusal) at once.
    int mostKeysInFlight() const { return mostInFlight_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };

    static bool sendAll(int fd, const std::string& data) {
        std::size_t at = 0;
        while (at < data.size()) {
            ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // While the line is cut, connections wait in the backlog.
            if (held_ || ::poll(&p, 1, 20) <= 0) {
                if (held_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            ++connections_;
            relays_.emplace_back([this, client] {
                int server = connectToLoopback(serverPort_);
                if (server >= 0) {
                    int one = 1;
                    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    relay(client, server);
                }
                if (server >= 0) ::close(server);
                ::close(client);
            });
        }
    }

    // The length of the whole frame at the start of `b` and its unmasked
    // payload, or nothing while it has not all come.
    static std::optional<std::size_t> frame(const std::string& b, std::string& payload, bool& text) {
        if (b.size() < 2) return std::nullopt;
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
        text = (byte(0) & 0x0f) == 1;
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
    // A client's text frame of `payload`, masked with a zero key.
    static std::string clientFrame(const std::string& payload) {
        std::string f(1, static_cast<char>(0x81));
        if (payload.size() < 126) {
            f += static_cast<char>(0x80 | payload.size());
        } else {
            f += static_cast<char>(0x80 | 126);
            f += static_cast<char>(payload.size() >> 8);
            f += static_cast<char>(payload.size() & 0xff);
        }
        f.append(4, '\0');
        return f + payload;
    }
    static bool has(const std::string& payload, const char* text) { return payload.find(text) != std::string::npos; }

    // What the client sent, frame by frame once the upgrade is through:
    // the chosen key made unacceptable, the keys in flight counted.
    std::string fromClient(std::string& buffer, bool& upgraded, int& inFlight) {
        std::string out;
        if (!upgraded) {
            const std::size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) return out;
            out = buffer.substr(0, end + 4);
            buffer.erase(0, end + 4);
            upgraded = true;
        }
        std::string payload;
        bool text = false;
        while (std::optional<std::size_t> size = frame(buffer, payload, text)) {
            std::string bytes = buffer.substr(0, *size);
            buffer.erase(0, *size);
            if (text && has(payload, "\"type\":\"key\"")) {
                mostInFlight_ = std::max(mostInFlight_.load(), ++inFlight);
                const std::size_t at = payload.find("\"at\":");
                if (++keyMessages_ == refuseAt_ && at != std::string::npos) {
                    payload.insert(at + 5, "9000");
                    bytes = clientFrame(payload);
                }
            }
            out += bytes;
        }
        return out;
    }
    // A server's text frame of `payload`.
    static std::string serverFrame(const std::string& payload) {
        std::string f(1, static_cast<char>(0x81));
        const std::uint64_t n = payload.size();
        if (n < 126) {
            f += static_cast<char>(n);
        } else if (n < 65536) {
            f += static_cast<char>(126);
            for (int i = 1; i >= 0; --i) f += static_cast<char>((n >> (8 * i)) & 0xff);
        } else {
            f += static_cast<char>(127);
            for (int i = 7; i >= 0; --i) f += static_cast<char>((n >> (8 * i)) & 0xff);
        }
        return f + payload;
    }
    // What the server sent, frame by frame: its answers to the client's
    // keys counted off, and the refusal of the key made unacceptable
    // given the count it was sent with, as the room refuses a key of the
    // wrong seat or count.
    static std::string fromServer(std::string& buffer, bool& upgraded, int& inFlight, int& seat) {
        std::string out;
        if (!upgraded) {
            const std::size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) return out;
            out = buffer.substr(0, end + 4);
            buffer.erase(0, end + 4);
            upgraded = true;
        }
        std::string payload;
        bool text = false;
        while (std::optional<std::size_t> size = frame(buffer, payload, text)) {
            std::string bytes = buffer.substr(0, *size);
            buffer.erase(0, *size);
            if (text) {
                if (has(payload, "\"type\":\"welcome\"")) {
                    const std::size_t at = payload.find("\"seat\":");
                    if (at != std::string::npos) seat = payload[at + 7] - '0';
                }
                const bool ours = has(payload, "\"type\":\"key\"") &&
                                  has(payload, ("\"seat\":" + std::to_string(seat) + ",").c_str());
                const bool refused = has(payload, "\"type\":\"refused\"");
                if ((ours || refused) && inFlight > 0) --inFlight;
                const std::size_t at = payload.find("\"at\":9000");
                if (refused && at != std::string::npos) {
                    payload.erase(at + 5, 4);
                    bytes = serverFrame(payload);
                }
            }
            out += bytes;
        }
        return out;
    }

    void relay(int client, int server) {
        std::deque<Chunk> up, down;
        std::string upFrames, downFrames;
        bool upUpgraded = false, downUpgraded = false, clientGone = false, serverGone = false;
        int inFlight = 0, seat = 0;
        char chunk[65536];
        const auto delay = std::chrono::milliseconds(delay_);
        while (!stop_) {
            if (held_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const Clock::time_point now = Clock::now();
            for (auto* q : {&up, &down}) {
                while (!q->empty() && q->front().due <= now) {
                    if (!sendAll(q == &up ? server : client, q->front().bytes)) return;
                    q->pop_front();
                }
            }
            if ((clientGone && up.empty()) || (serverGone && down.empty())) return;
            pollfd p[2] = {{client, static_cast<short>(clientGone ? 0 : POLLIN), 0},
                           {server, static_cast<short>(serverGone ? 0 : POLLIN), 0}};
            int wait = 5;
            for (auto* q : {&up, &down})
                if (!q->empty())
                    wait = std::min<int>(wait, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                    q->front().due - now)
                                                                    .count()));
            if (::poll(p, 2, std::max(wait, 0)) <= 0) continue;
            if (p[0].revents) {
                ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    clientGone = true;
                } else {
                    upFrames.append(chunk, static_cast<std::size_t>(n));
                    std::string out = fromClient(upFrames, upUpgraded, inFlight);
                    if (!out.empty()) up.push_back({Clock::now() + delay, std::move(out)});
                }
            }
            if (p[1].revents) {
                ssize_t n = ::recv(server, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    serverGone = true;
                } else {
                    downFrames.append(chunk, static_cast<std::size_t>(n));
                    std::string out = fromServer(downFrames, downUpgraded, inFlight, seat);
                    if (!out.empty()) down.push_back({Clock::now() + delay, std::move(out)});
                }
            }
        }
    }

    std::uint16_t serverPort_;
    int delay_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> held_{false}, stop_{false};
    std::atomic<int> connections_{0}, keyMessages_{0}, refuseAt_{0}, mostInFlight_{0};
    std::thread accepting_;
    std::list<std::thread> relays_;
};

}  // namespace vorx::test
