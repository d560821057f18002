#pragma once
// The stream under every connection of the port: plain TCP, or TLS over it
// when the server was given a certificate (--tls-cert). Which one is known
// only when the server starts, so the choice is made at run time here and
// the HTTP and WebSocket code above it is written once for both: https and
// wss on one port as http and ws are.
//
// It is what Beast asks of a stream: reads and writes of some bytes (to the
// TLS layer when there is one), the executor, and the teardown functions
// a WebSocket closes its stream with. The state lives on the heap, so the
// stream can be moved from the HTTP session to the WebSocket while the TLS
// layer keeps pointing at its TCP stream.

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <memory>
#include <optional>
#include <utility>

namespace vorx::server {

class MaybeTlsStream {
public:
    using executor_type = boost::beast::tcp_stream::executor_type;
    using tls_type = boost::asio::ssl::stream<boost::beast::tcp_stream&>;

    // Plain, or TLS with `context` (which must outlive the stream).
    MaybeTlsStream(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context* context)
        : state_(std::make_unique<State>(std::move(socket))) {
        if (context) state_->tls.emplace(state_->tcp, *context);
    }

    bool secure() const { return state_->tls.has_value(); }
    tls_type& tls() { return *state_->tls; }

    executor_type get_executor() noexcept { return state_->tcp.get_executor(); }
    boost::beast::tcp_stream& next_layer() { return state_->tcp; }
    boost::asio::ip::tcp::socket& socket() { return state_->tcp.socket(); }
    template <class Duration>
    void expires_after(Duration d) {
        state_->tcp.expires_after(d);
    }
    void expires_never() { state_->tcp.expires_never(); }

    template <class MutableBuffers, class Handler>
    void async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        if (state_->tls)
            state_->tls->async_read_some(buffers, std::forward<Handler>(handler));
        else
            state_->tcp.async_read_some(buffers, std::forward<Handler>(handler));
    }
    template <class ConstBuffers, class Handler>
    void async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        if (state_->tls)
            state_->tls->async_write_some(buffers, std::forward<Handler>(handler));
        else
            state_->tcp.async_write_some(buffers, std::forward<Handler>(handler));
    }
    template <class MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers, boost::beast::error_code& ec) {
        return state_->tls ? state_->tls->read_some(buffers, ec) : state_->tcp.read_some(buffers, ec);
    }
    template <class ConstBuffers>
    std::size_t write_some(const ConstBuffers& buffers, boost::beast::error_code& ec) {
        return state_->tls ? state_->tls->write_some(buffers, ec) : state_->tcp.write_some(buffers, ec);
    }
    template <class MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers) {
        boost::beast::error_code ec;
        std::size_t n = read_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }
    template <class ConstBuffers>
    std::size_t write_some(const ConstBuffers& buffers) {
        boost::beast::error_code ec;
        std::size_t n = write_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }

    // A WebSocket's closing: the TLS layer's close_notify first, then TCP.
    friend void teardown(boost::beast::role_type role, MaybeTlsStream& s, boost::beast::error_code& ec) {
        if (s.state_->tls) {
            boost::beast::teardown(role, *s.state_->tls, ec);
        } else {
            using boost::beast::websocket::teardown;
            teardown(role, s.state_->tcp.socket(), ec);
        }
    }
    template <class Handler>
    friend void async_teardown(boost::beast::role_type role, MaybeTlsStream& s, Handler&& handler) {
        if (s.state_->tls) {
            boost::beast::async_teardown(role, *s.state_->tls, std::forward<Handler>(handler));
        } else {
            using boost::beast::websocket::async_teardown;
            async_teardown(role, s.state_->tcp.socket(), std::forward<Handler>(handler));
        }
    }

private:
    struct State {
        explicit State(boost::asio::ip::tcp::socket socket) : tcp(std::move(socket)) {}
        boost::beast::tcp_stream tcp;
        std::optional<tls_type> tls;
    };
    std::unique_ptr<State> state_;
};

}  // namespace vorx::server
