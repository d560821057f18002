#pragma once
// A TCP relay on 127.0.0.1 between a client and the real server that cuts
// the client's line at one chosen WebSocket message. It reads the frames
// both ways (unmasking the client's), and at the client's n-th `key`
// message it either drops that frame and closes both sides, or passes it
// on and closes both sides when the server's accepted key comes back,
// which the client then never gets. Connections after the cut are relayed
// untouched. One connection at a time, as one client makes them; it stops
// with its destructor.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "loopback_sockets.h"
#include "websocket_frames.h"

namespace vorx::test {

class CuttingProxy {
public:
    // Cuts at the client's `keyMessage`-th key message (from 1); with
    // `frameArrives` the server gets that frame before the cut.
    CuttingProxy(std::uint16_t serverPort, int keyMessage, bool frameArrives)
        : serverPort_(serverPort), cutAt_(keyMessage), frameArrives_(frameArrives) {
        listener_ = listenOnLoopback(4, port_);
        if (listener_ < 0) return;
        thread_ = std::thread([this] { serve(); });
    }
    ~CuttingProxy() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    // 0 when it could not listen.
    std::uint16_t port() const { return port_; }
    bool cut() const { return cut_; }
    int connections() const { return connections_; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            ++connections_;
            int server = connectToLoopback(serverPort_);
            if (server >= 0) relay(client, server);
            if (server >= 0) ::close(server);
            ::close(client);
        }
    }

    void relay(int client, int server) {
        using websocket_frames::isKey;
        websocket_frames::Direction up, down;
        // The cut frame went to the server: the cut comes with its answer.
        bool awaitingEcho = false;
        char chunk[65536];
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) continue;
            if (p[1].revents) {
                ssize_t n = ::recv(server, chunk, sizeof chunk, 0);
                if (n <= 0) return;
                down.buffer.append(chunk, static_cast<std::size_t>(n));
                const bool on = down.pass(client, [&](const std::string& payload, bool& forward) {
                    if (!awaitingEcho || !isKey(payload)) return true;
                    forward = false;
                    cut_ = true;
                    return false;
                });
                if (!on) return;
            }
            if (!p[0].revents) continue;
            ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            up.buffer.append(chunk, static_cast<std::size_t>(n));
            const bool on = up.pass(server, [&](const std::string& payload, bool& forward) {
                if (cut_ || awaitingEcho || !isKey(payload) || ++keyMessages_ != cutAt_) return true;
                if (frameArrives_) {
                    awaitingEcho = true;
                    return true;
                }
                forward = false;
                cut_ = true;
                return false;
            });
            if (!on) return;
        }
    }

    std::uint16_t serverPort_;
    int cutAt_;
    bool frameArrives_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    int keyMessages_ = 0;
    std::atomic<bool> cut_{false}, stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace vorx::test
