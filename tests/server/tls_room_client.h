#pragma once
// A client of a room over wss, for tests of servers that serve TLS: it
// trusts one certificate file, checks the server's certificate for a name
// (127.0.0.1 unless told otherwise), and speaks the room protocol by hand
// as RawClient does over ws. Every step waits a bounded time on its own
// event loop; a step that fails or times out leaves it unconnected.

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorx::test {

class TlsRoomClient {
public:
    TlsRoomClient(const std::string& caFile, std::uint16_t port, const std::string& certificateName = "127.0.0.1")
        : context_(boost::asio::ssl::context::tls_client) {
        namespace asio = boost::asio;
        context_.load_verify_file(caFile);
        context_.set_verify_mode(asio::ssl::verify_peer);
        ws_ = std::make_unique<Ws>(io_, context_);
        ws_->next_layer().set_verify_callback(asio::ssl::host_name_verification(certificateName));
        const asio::ip::tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port);
        connected_ = step([&](auto done) { boost::beast::get_lowest_layer(*ws_).async_connect(at, done); }) &&
                     step([&](auto done) { ws_->next_layer().async_handshake(asio::ssl::stream_base::client, done); }) &&
                     step([&](auto done) { ws_->async_handshake("127.0.0.1:" + std::to_string(port), "/ws", done); });
        ws_->text(true);
    }

    bool connected() const { return connected_; }

    void send(const nlohmann::json& message) {
        const std::string text = message.dump();
        if (connected_)
            connected_ = step([&](auto done) { ws_->async_write(boost::asio::buffer(text), done); });
    }

    // The next message of `type` (skipping others, which are kept), or
    // nothing within `timeout` or once the connection is gone.
    std::optional<nlohmann::json> next(const std::string& type,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (connected_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            boost::beast::flat_buffer buffer;
            connected_ = step([&](auto done) { ws_->async_read(buffer, done); }, left);
            if (!connected_) return std::nullopt;
            received.push_back(nlohmann::json::parse(boost::beast::buffers_to_string(buffer.data())));
            if (received.back()["type"] == type) return received.back();
        }
        return std::nullopt;
    }

    std::vector<nlohmann::json> received;

private:
    using Ws = boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

    // Starts one operation and runs the loop until it completes (true when
    // it succeeded) or the time is up (the connection is closed then).
    template <class Start>
    bool step(Start start, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        // Shared with the handler, which may outlive this call when aborted.
        auto outcome = std::make_shared<std::optional<boost::beast::error_code>>();
        start([outcome](boost::beast::error_code ec, auto&&...) { *outcome = ec; });
        io_.restart();
        io_.run_for(timeout);
        if (*outcome) return !**outcome;
        boost::beast::get_lowest_layer(*ws_).close();
        io_.restart();
        io_.run_for(std::chrono::seconds(1));  // the aborted operation ends
        return false;
    }

    boost::asio::io_context io_;
    boost::asio::ssl::context context_;
    std::unique_ptr<Ws> ws_;
    bool connected_ = false;
};

}  // namespace vorx::test
