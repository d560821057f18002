#include "host/net/websocket_client.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <memory>

#include "host/common/input_error.h"
#include "online/messages.h"

namespace vorx {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

// A catch-up (every key of a long match) comes in one message.
constexpr std::size_t kMaxIncoming = online::kMaxServerFrameBytes;

using PlainWs = websocket::stream<beast::tcp_stream>;
using SecureWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// OpenSSL's reason for its last failure, without its codes.
std::string openSslReason() {
    unsigned long e = ERR_peek_last_error();
    ERR_clear_error();
    const char* reason = e ? ERR_reason_error_string(e) : nullptr;
    return reason ? reason : "not PEM";
}

// The client's TLS: TLS 1.2 or later, the server's certificate verified
// against the system's authorities or the ones given.
ssl::context makeContext(const LineSecurity& security) {
    ssl::context context(ssl::context::tls_client);
    SSL_CTX* ctx = context.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    ERR_clear_error();
    if (security.authorities.empty()) {
        // A machine without the usual authorities trusts no server: each
        // attempt then says why.
        boost::system::error_code ignored;
        context.set_default_verify_paths(ignored);
        ERR_clear_error();
    } else {
        std::unique_ptr<BIO, decltype(&BIO_free)> in(
            BIO_new_mem_buf(security.authorities.data(), static_cast<int>(security.authorities.size())), BIO_free);
        X509_STORE* store = SSL_CTX_get_cert_store(ctx);
        int count = 0;
        while (in) {
            std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr),
                                                             X509_free);
            if (!cert) break;
            if (X509_STORE_add_cert(store, cert.get()) != 1)
                throw InputError(security.authoritiesSource, "a certificate in it cannot be trusted (" + openSslReason() + ")");
            ++count;
        }
        // The end of the text is the one failure expected; any other is a
        // file that is not what it should be.
        const unsigned long e = ERR_peek_last_error();
        const bool atEnd = ERR_GET_LIB(e) == ERR_LIB_PEM && ERR_GET_REASON(e) == PEM_R_NO_START_LINE;
        if (count == 0 || (e && !atEnd))
            throw InputError(security.authoritiesSource,
                             count == 0 ? "holds no PEM certificate" : "is not all PEM certificates (" + openSslReason() + ")");
        ERR_clear_error();
        // A server's own certificate given as the one to trust is enough,
        // without the authority that signed it.
        X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    }
    context.set_verify_mode(ssl::verify_peer);
    return context;
}

}  // namespace

struct WebSocketClient::Impl {
    net::io_context ioc;
    tcp::resolver resolver{ioc};
    std::optional<ssl::context> tls;  // the line is TLS
    std::unique_ptr<PlainWs> plain;
    std::unique_ptr<SecureWs> secure;
    beast::flat_buffer buffer;
    std::deque<std::string> inbox;
    bool reading = false, open = false;
    std::string closeReason;

    bool made() const { return plain || secure; }
    // Calls `f` with the WebSocket stream, whichever it is.
    template <class F>
    void withWs(F&& f) {
        if (secure) f(*secure);
        else f(*plain);
    }
    beast::tcp_stream& tcpStream() { return secure ? beast::get_lowest_layer(*secure) : beast::get_lowest_layer(*plain); }
    void unmake() {
        secure.reset();
        plain.reset();
    }

    // Runs the loop until `done` holds or the time is up.
    template <class Done>
    void runUntil(Done done, std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            // A context that has run out of work counts as stopped and would return at once
            // without this.
            ioc.restart();
            ioc.run_one_for(deadline - now);
        }
    }

    // Only the first report counts: once `open` is false, later errors leave the reason as it is.
    void lost(const std::string& why) {
        if (open) closeReason = why;
        open = false;
    }

    void read() {
        if (reading || !open) return;
        reading = true;
        withWs([this](auto& ws) {
            ws.async_read(buffer, [this, &ws](beast::error_code ec, std::size_t) {
                reading = false;
                if (ec) {
                    if (ec == websocket::error::closed && ws.reason().reason.size())
                        lost("the server closed the connection: " +
                             std::string(ws.reason().reason.data(), ws.reason().reason.size()));
                    else
                        lost(ec == websocket::error::closed ? "the server closed the connection" : ec.message());
                    return;
                }
                inbox.push_back(beast::buffers_to_string(buffer.data()));
                buffer.consume(buffer.size());
                read();
            });
        });
    }
};

WebSocketClient::WebSocketClient(const LineSecurity& security) : impl_(std::make_unique<Impl>()) {
    if (security.tls) impl_->tls.emplace(makeContext(security));
}
WebSocketClient::~WebSocketClient() { close(); }

void WebSocketClient::connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    close();
    Impl& m = *impl_;
    m.ioc.restart();
    m.inbox.clear();
    m.buffer.consume(m.buffer.size());
    m.closeReason.clear();
    if (m.tls) m.secure = std::make_unique<SecureWs>(m.ioc, *m.tls);
    else m.plain = std::make_unique<PlainWs>(m.ioc);
    // What the steps share. A step that completes after the attempt was
    // given up (a name lookup cannot be stopped) finds it over and does
    // nothing, so it is kept apart from this call's frame.
    struct Attempt {
        bool done = false;
        beast::error_code result;
        std::string untrusted;  // why the server's certificate was refused
    };
    auto a = std::make_shared<Attempt>();
    const std::string where = host + ":" + std::to_string(port);
    m.tcpStream().expires_after(timeout);
    // The WebSocket's handshake, once the TCP (and TLS) connection is up.
    auto upgrade = [&m, a, where, timeout](auto& ws) {
        m.tcpStream().expires_never();
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
        timeouts.handshake_timeout = timeout;
        ws.set_option(timeouts);
        ws.read_message_max(kMaxIncoming);
        ws.async_handshake(where, "/ws", [a](beast::error_code ec) {
            a->result = ec;
            a->done = true;
        });
    };
    auto secureThenUpgrade = [&m, a, host, upgrade] {
        auto& stream = m.secure->next_layer();
        boost::system::error_code notAnAddress;
        net::ip::make_address(host, notAnAddress);
        // A name is asked for by name, so that a server of several names
        // shows the right certificate; an address may not be sent so.
        if (notAnAddress) SSL_set_tlsext_host_name(stream.native_handle(), host.c_str());
        stream.set_verify_callback(
            [matches = ssl::host_name_verification(host), host, a](bool preverified, ssl::verify_context& v) {
                if (!preverified) {
                    if (a->untrusted.empty())
                        a->untrusted = std::string("its certificate does not verify (") +
                                       X509_verify_cert_error_string(X509_STORE_CTX_get_error(v.native_handle())) + ")";
                    return false;
                }
                // Asked of every certificate of the chain; only the
                // server's own, the last, must name the host.
                if (X509_STORE_CTX_get_error_depth(v.native_handle()) > 0 || matches(true, v)) return true;
                if (a->untrusted.empty()) a->untrusted = "its certificate is not for " + host;
                return false;
            });
        stream.async_handshake(ssl::stream_base::client, [&m, a, upgrade](beast::error_code ec) {
            if (a->done) return;
            if (ec) {
                a->result = ec;
                a->done = true;
                return;
            }
            upgrade(*m.secure);
        });
    };
    m.resolver.async_resolve(host, std::to_string(port), [&m, a, upgrade, secureThenUpgrade](
                                                             beast::error_code ec, tcp::resolver::results_type found) {
        if (a->done) return;
        if (ec) {
            a->result = ec;
            a->done = true;
            return;
        }
        m.tcpStream().async_connect(found, [&m, a, upgrade, secureThenUpgrade](beast::error_code ec2, const tcp::endpoint&) {
            if (a->done) return;
            if (ec2) {
                a->result = ec2;
                a->done = true;
                return;
            }
            m.tcpStream().socket().set_option(tcp::no_delay(true));
            if (m.secure) secureThenUpgrade();
            else upgrade(*m.plain);
        });
    });
    m.runUntil([&] { return a->done; }, timeout + std::chrono::seconds(1));
    if (!a->done || a->result) {
        const std::string why = !a->done ? "timed out" : a->result.message();
        a->done = true;
        // What is under way ends now, and its handlers run while the
        // streams they work on are still there.
        m.resolver.cancel();
        beast::error_code ignored;
        m.tcpStream().socket().close(ignored);
        m.ioc.restart();
        m.ioc.poll();
        m.unmake();
        m.ioc.restart();
        m.ioc.poll();
        ERR_clear_error();
        if (!a->untrusted.empty()) throw UntrustedServer("cannot trust the room server at " + where + ": " + a->untrusted);
        throw NetError("cannot reach the room server at " + where + ": " + why);
    }
    m.withWs([](auto& ws) { ws.text(true); });
    m.open = true;
    m.read();
}

// Tells what the loop last saw; a connection that has dropped since still counts as open.
bool WebSocketClient::connected() const { return impl_->open; }

const std::string& WebSocketClient::closeReason() const { return impl_->closeReason; }

void WebSocketClient::send(const std::string& text) {
    Impl& m = *impl_;
    if (!m.open) throw NetError("the connection to the room server is gone");
    // A write still under way when the wait gives up completes later: its
    // frame and its handler's results outlive this call.
    struct Write {
        std::string text;
        bool done = false;
        beast::error_code result;
    };
    auto w = std::make_shared<Write>();
    w->text = text;
    m.withWs([&](auto& ws) {
        ws.async_write(net::buffer(w->text), [w](beast::error_code ec, std::size_t) {
            w->result = ec;
            w->done = true;
        });
    });
    m.runUntil([&] { return w->done; }, std::chrono::seconds(10));
    if (!w->done || w->result) {
        m.lost(w->done ? w->result.message() : "a message could not be sent in time");
        throw NetError("the connection to the room server is gone: " + m.closeReason);
    }
}

std::optional<std::string> WebSocketClient::receive(std::chrono::milliseconds timeout) {
    Impl& m = *impl_;
    // Queued messages are handed out first, without running the loop, and even after the
    // connection is lost.
    if (m.inbox.empty() && m.open) {
        m.read();
        if (timeout.count() <= 0) {
            // Only what has arrived already.
            m.ioc.restart();
            m.ioc.poll();
        } else {
            // A loss ends the wait early as well, so the caller need not sit out the timeout.
            m.runUntil([&] { return !m.inbox.empty() || !m.open; }, timeout);
        }
    }
    if (m.inbox.empty()) return std::nullopt;
    std::string text = std::move(m.inbox.front());
    m.inbox.pop_front();
    return text;
}

void WebSocketClient::close() {
    Impl& m = *impl_;
    if (!m.made()) return;
    if (m.open) {
        m.open = false;
        // The close may still be under way when the wait below gives up:
        // its handler then runs in the poll after the socket is closed, so
        // what it sets must outlive this block.
        auto done = std::make_shared<bool>(false);
        m.withWs([&](auto& ws) { ws.async_close(websocket::close_code::normal, [done](beast::error_code) { *done = true; }); });
        m.runUntil([&] { return *done && !m.reading; }, std::chrono::milliseconds(500));
    }
    beast::error_code ignored;
    m.tcpStream().socket().close(ignored);
    m.ioc.restart();
    m.ioc.poll();
    m.unmake();
}

}  // namespace vorx
