#pragma once
// A WebSocket client of a room, once its HTTP connection was upgraded at
// /ws (http_session.h): its messages read, limited and handed to its room
// or its relay, and what the room sends it queued. It runs on a strand of
// its own, so its handlers never run at once.

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "server/maybe_tls_stream.h"
#include "server/peer.h"
#include "server/relay.h"
#include "server/room.h"
#include "server/server.h"

namespace vorx::server {

class Server;

// A token bucket: `rate` a second, at most `burst` saved up.
class RateLimit {
public:
    RateLimit(double rate, double burst) : rate_(rate), burst_(burst), tokens_(burst) {}
    bool take();

private:
    double rate_, burst_, tokens_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

class Connection : public Peer, public std::enable_shared_from_this<Connection> {
public:
    Connection(MaybeTlsStream stream, Server& server, std::string address, std::string linkBase);
    ~Connection() override;

    void start(boost::beast::http::request<boost::beast::http::string_body> upgrade);

    void send(std::string message) override;
    void closeWith(const std::string& reason) override;
    const std::string& address() const override { return address_; }
    const std::string& linkBase() const override { return linkBase_; }
    int protocolVersion() const override { return version_; }
    // Sends "restarting" (when in no room) and closes.
    void restart();
    void reconnect() override { restart(); }

private:
    void read();
    void onMessage(const std::string& text);
    void placed(Placement p, const std::string& code, const std::string& join);
    void startRelay(const Relay::Target& target, const std::string& code, const std::string& url,
                    const std::string& join);
    void write();
    void finish();
    // The send queue, its bytes counted here and in the server's metrics.
    void push(std::string message);
    void pop();
    void dropQueue();

    boost::beast::websocket::stream<MaybeTlsStream> ws_;
    Server& server_;
    std::string address_, linkBase_;
    boost::beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    std::size_t queuedBytes_ = 0, mostQueued_ = 0;
    bool closing_ = false, closed_ = false;
    bool joining_ = false;  // its create or join is with the store
    std::shared_ptr<Room> room_;
    std::shared_ptr<Relay> relay_;  // the room is served by another server
    RateLimit messages_, chats_, resyncs_;
    int version_ = online::kProtocolVersion;
    std::uint64_t lastCheck_ = 0;  // the point of this connection's latest check
};

}  // namespace vorx::server
