#pragma once
// A client that reached a server which does not serve its room, when
// another live server of the shared store does: this server passes every
// message on to that one and every answer back, so the room's link works
// on every server. The serving server sees the client's own address (sent
// in a header that only servers of the store can write, with the store's
// relay secret), so its limits per address hold as for a direct client.
// Over https the serving server's certificate is verified first
// (tls/relay_tls.h): the secret and the join go to no server that cannot
// prove it is the one the store names.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/websocket.hpp>

#include "server/maybe_tls_stream.h"

namespace vorx::server {

// The headers of a relayed connection.
inline constexpr const char* kRelaySecretHeader = "X-Vorx-Relay";
inline constexpr const char* kRelayForHeader = "X-Vorx-Relay-For";
// The start of the links the client is to be given (where it came in).
inline constexpr const char* kRelayLinkHeader = "X-Vorx-Relay-Link";

class Relay : public std::enable_shared_from_this<Relay> {
public:
    struct Target {
        std::string host, port;
        bool secure = false;
    };
    // "http://HOST:PORT/" or "https://HOST:PORT/" (a node's announced
    // address); nothing for anything else.
    static std::optional<Target> targetOf(const std::string& url);

    // `toClient` gets every message of the serving server; `ended` is
    // called once, when that connection ends or cannot be made (with an
    // empty reason: the client is to come again), or when the serving
    // server's certificate is refused (with the reason, one line naming
    // the server, which holds no secret). `tls` is the server's context
    // for relays (relay_tls.h), which must outlive this; a secure target
    // without one is refused.
    Relay(boost::asio::any_io_executor executor, Target target, boost::asio::ssl::context* tls,
          std::string clientAddress, std::string linkBase, std::string secret,
          std::function<void(std::string)> toClient, std::function<void(const std::string& refusal)> ended);

    // Connects and sends `first` (the client's join) once connected. The
    // name, the connection and the handshakes have one deadline together;
    // past it the relay ends as when the server goes away.
    void start(std::string first);
    void send(std::string message);
    // Ends it without a word to the client (which is leaving).
    void close();
    // The room is served elsewhere now: ends it as when the serving server
    // goes away, so that the client comes again and is led there.
    void moved();
    const Target& target() const { return target_; }
    std::string targetUrl() const;

private:
    void fail(const std::string& refusal = {});
    void read();
    void write();

    boost::asio::any_io_executor executor_;
    Target target_;
    boost::asio::ssl::context* tls_;
    std::string clientAddress_, linkBase_, secret_;
    std::function<void(std::string)> toClient_;
    std::function<void(const std::string&)> ended_;
    // Why the serving server's certificate was refused, once it is.
    std::shared_ptr<std::string> refused_ = std::make_shared<std::string>();
    std::unique_ptr<boost::asio::steady_timer> deadline_;
    std::unique_ptr<boost::asio::ip::tcp::resolver> resolver_;
    std::shared_ptr<boost::asio::ip::tcp::socket> connecting_;
    std::unique_ptr<boost::beast::websocket::stream<MaybeTlsStream>> ws_;
    boost::beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool open_ = false, done_ = false;
};

}  // namespace vorx::server
