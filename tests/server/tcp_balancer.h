#pragma once
// A small TCP front on 127.0.0.1, as a balancer stands before room servers:
// each connection goes to the server of the moment (setBackend), and one
// made while there is none is closed at once, as a balancer does when no
// server behind it is up. It can hold a client at its n-th key message
// (counted over all its connections): that frame and all after it are kept
// from the server, and the connection stays open until the server's side
// closes, so that a test kills the server while the client is surely in
// the middle of its keys. One connection at a time, as one client makes
// them; it stops with its destructor.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "loopback_sockets.h"
#include "websocket_frames.h"

namespace vorx::test {

class TcpBalancer {
public:
    explicit TcpBalancer(std::uint16_t backend = 0) : backend_(backend) {
        listener_ = listenOnLoopback(4, port_);
        if (listener_ < 0) return;
        thread_ = std::thread([this] { serve(); });
    }
    ~TcpBalancer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    TcpBalancer(const TcpBalancer&) = delete;
    TcpBalancer& operator=(const TcpBalancer&) = delete;

    // 0 when it could not listen.
    std::uint16_t port() const { return port_; }
    // The server new connections go to; 0: none.
    void setBackend(std::uint16_t port) { backend_ = port; }
    void holdAtKey(int n) { holdAt_ = n; }
    // The client was held (on a connection of the past, perhaps).
    bool held() const { return holding_; }
    int connections() const { return connections_; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            ++connections_;
            const std::uint16_t backend = backend_;
            int server = backend ? connectToLoopback(backend) : -1;
            if (server >= 0) relay(client, server);
            if (server >= 0) ::close(server);
            ::close(client);
        }
    }

    void relay(int client, int server) {
        websocket_frames::Direction up, down;
        bool holdingHere = false;
        char chunk[65536];
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) continue;
            if (p[1].revents) {
                ssize_t n = ::recv(server, chunk, sizeof chunk, 0);
                if (n <= 0) return;
                down.buffer.append(chunk, static_cast<std::size_t>(n));
                if (!down.pass(client, [](const std::string&, bool&) { return true; })) return;
            }
            if (!p[0].revents) continue;
            ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            up.buffer.append(chunk, static_cast<std::size_t>(n));
            const bool on = up.pass(server, [&](const std::string& payload, bool& forward) {
                if (!holding_ && websocket_frames::isKey(payload) && ++keyMessages_ == holdAt_)
                    holding_ = holdingHere = true;
                forward = !holdingHere;
                return true;
            });
            if (!on) return;
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    int keyMessages_ = 0;
    std::atomic<std::uint16_t> backend_;
    std::atomic<int> holdAt_{0}, connections_{0};
    std::atomic<bool> holding_{false}, stop_{false};
    std::thread thread_;
};

}  // namespace vorx::test
