/*
 * Carries one client's messages to another server over a WebSocket and the answers back. Starting
 * resolves the name, connects, does the TLS handshake if the target is secure, then upgrades at
 * /ws; after that a read loop feeds the client callback while writes drain the queue. Pending
 * operations hold a shared_ptr to the relay, so it must already be owned by one before it is
 * started. Failures and closing meet in one function that takes effect once.
 */
#include "server/relay.h"

#include <chrono>

#include <boost/asio/connect.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "online/url_parts.h"
#include "server/tls/relay_tls.h"

namespace vorx::server {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

std::optional<Relay::Target> Relay::targetOf(const std::string& url) {
    online::UrlParts parts;
    try {
        parts = online::readUrl(url);
    } catch (const online::UrlError&) {
        return std::nullopt;
    }
    if ((parts.scheme != "http" && parts.scheme != "https") || parts.host.empty() || !parts.hasPort ||
        !online::portNumber(parts.port) || parts.hasUserinfo || parts.hasQuery || parts.hasFragment ||
        (!parts.path.empty() && parts.path != "/"))
        return std::nullopt;
    Target t;
    t.secure = parts.scheme == "https";
    t.host = parts.host;
    t.port = parts.port;
    return t;
}

Relay::Relay(net::any_io_executor executor, Target target, net::ssl::context* tls, std::string clientAddress,
             std::string linkBase, std::string secret, std::function<void(std::string)> toClient,
             std::function<void(const std::string&)> ended)
    : executor_(std::move(executor)),
      target_(std::move(target)),
      tls_(tls),
      clientAddress_(std::move(clientAddress)),
      linkBase_(std::move(linkBase)),
      secret_(std::move(secret)),
      toClient_(std::move(toClient)),
      ended_(std::move(ended)) {}

std::string Relay::targetUrl() const {
    const bool v6 = target_.host.find(':') != std::string::npos;
    return std::string(target_.secure ? "https://" : "http://") + (v6 ? "[" : "") + target_.host + (v6 ? "]" : "") +
           ":" + target_.port + "/";
}

void Relay::start(std::string first) {
    // Queued before connecting, so the join goes out ahead of messages sent while the connection
    // is being made.
    queue_.push_back(std::move(first));
    if (target_.secure && !tls_) {
        // If the caller is already on the executor, dispatch may run this at once, so the ended
        // callback can come before start returns.
        net::dispatch(executor_, [self = shared_from_this()] {
            self->fail("the server at " + self->targetUrl() + " serves https, and this server has no TLS for relays");
        });
        return;
    }
    auto resolver = std::make_shared<tcp::resolver>(executor_);
    resolver->async_resolve(target_.host, target_.port, [self = shared_from_this(), resolver](
                                                            beast::error_code ec, tcp::resolver::results_type results) {
        // A close may have come while the lookup was pending; fail then does nothing more, and the
        // chain stops here.
        if (ec || self->done_) return self->fail();
        auto socket = std::make_shared<tcp::socket>(self->executor_);
        net::async_connect(*socket, results, [self, socket](beast::error_code ec, const tcp::endpoint&) {
            if (ec || self->done_) return self->fail();
            socket->set_option(tcp::no_delay(true), ec);
            self->ws_ = std::make_unique<websocket::stream<MaybeTlsStream>>(
                MaybeTlsStream(std::move(*socket), self->target_.secure ? self->tls_ : nullptr));
            // Kept as a lambda because it runs at once for a plain target but only after the TLS
            // handshake for a secure one. The secret travels in the upgrade request, so it follows
            // the certificate check.
            auto handshake = [self] {
                self->ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
                self->ws_->set_option(websocket::stream_base::decorator([self](websocket::request_type& req) {
                    req.set(kRelaySecretHeader, self->secret_);
                    req.set(kRelayForHeader, self->clientAddress_);
                    req.set(kRelayLinkHeader, self->linkBase_);
                }));
                self->ws_->async_handshake(self->target_.host + ":" + self->target_.port, "/ws",
                                           [self](beast::error_code ec) {
                                               if (ec || self->done_) return self->fail();
                                               self->open_ = true;
                                               self->read();
                                               if (!self->queue_.empty()) self->write();
                                           });
            };
            if (!self->target_.secure) return handshake();
            prepareRelayHandshake(self->ws_->next_layer().tls(), self->target_.host, self->refused_);
            beast::get_lowest_layer(*self->ws_).expires_after(std::chrono::seconds(10));
            self->ws_->next_layer().tls().async_handshake(
                net::ssl::stream_base::client, [self, handshake](beast::error_code ec) {
                    // The WebSocket has timeouts of its own; the ten seconds left running would
                    // cut off the connection later.
                    beast::get_lowest_layer(*self->ws_).expires_never();
                    // Only a refused certificate gives the ended callback a reason; other
                    // handshake errors end with an empty one.
                    if (ec && !self->refused_->empty())
                        return self->fail("the server at " + self->targetUrl() + " is not trusted: " + *self->refused_);
                    if (ec || self->done_) return self->fail();
                    handshake();
                });
        });
    });
}

void Relay::send(std::string message) {
    net::dispatch(executor_, [self = shared_from_this(), m = std::move(message)]() mutable {
        if (self->done_) return;
        self->queue_.push_back(std::move(m));
        // The front message stays queued while it is written, so a size of 1 means no write is
        // running. A second message makes it 2 and is sent when the first completes. Before the
        // upgrade, messages just wait.
        if (self->open_ && self->queue_.size() == 1) self->write();
    });
}

void Relay::write() {
    ws_->text(true);
    ws_->async_write(net::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->fail();
        // Popped only now because the write's buffer points into this string.
        self->queue_.pop_front();
        if (!self->queue_.empty()) self->write();
    });
}

void Relay::read() {
    ws_->async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->fail();
        self->toClient_(beast::buffers_to_string(self->buffer_.data()));
        // Without this the next message would be appended to the one just passed on.
        self->buffer_.consume(self->buffer_.size());
        self->read();
    });
}

void Relay::fail(const std::string& refusal) {
    if (done_) return;
    // Set before the callback runs, so a call back into the relay from there finds it already
    // ended.
    done_ = true;
    if (ws_) {
        beast::error_code ignored;
        // Pending reads and writes then complete with an error, and their own calls to fail return
        // at once.
        beast::get_lowest_layer(*ws_).socket().close(ignored);
    }
    if (ended_) ended_(refusal);
    // Dropping the callbacks releases whatever they captured, even if the relay itself lives on.
    ended_ = nullptr;
    toClient_ = nullptr;
}

void Relay::close() {
    net::dispatch(executor_, [self = shared_from_this()] { self->fail(); });
}

}  // namespace vorx::server
