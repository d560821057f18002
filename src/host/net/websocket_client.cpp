/*
 * Wraps Beast's asynchronous calls in blocking ones: each operation is started, then the event
 * loop runs on the caller's thread until its handler has set a flag or time is up. Once connected,
 * one read is kept pending, and its handler puts whole messages into an inbox that receive()
 * empties. Nothing happens between calls, so pings are answered and a loss is noticed only while
 * some call runs the loop.
 */
#include "host/net/websocket_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace vorx {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A catch-up (every key of a long match) comes in one message.
constexpr std::size_t kMaxIncoming = 16 * 1024 * 1024;

}  // namespace

// `open` says whether the connection is usable, while `ws` may outlive it until close() or the
// next connect(). `reading` marks the one pending read.
struct WebSocketClient::Impl {
    net::io_context ioc;
    std::unique_ptr<websocket::stream<beast::tcp_stream>> ws;
    beast::flat_buffer buffer;
    std::deque<std::string> inbox;
    bool reading = false, open = false;
    std::string closeReason;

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
        // A stream allows one read at a time, so a second call while one is pending does nothing.
        if (reading || !open) return;
        reading = true;
        ws->async_read(buffer, [this](beast::error_code ec, std::size_t) {
            reading = false;
            if (ec) {
                if (ec == websocket::error::closed && ws->reason().reason.size())
                    lost("the server closed the connection: " + std::string(ws->reason().reason.data(), ws->reason().reason.size()));
                else
                    lost(ec == websocket::error::closed ? "the server closed the connection" : ec.message());
                return;
            }
            inbox.push_back(beast::buffers_to_string(buffer.data()));
            // Emptied before the next read, which would otherwise append its message to this one.
            buffer.consume(buffer.size());
            read();
        });
    }
};

WebSocketClient::WebSocketClient() : impl_(std::make_unique<Impl>()) {}
WebSocketClient::~WebSocketClient() { close(); }

// Resolving, connecting and the WebSocket handshake are chained, each started by the handler
// before it; the first error, or the end of the handshake, sets `done`.
void WebSocketClient::connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    close();
    Impl& m = *impl_;
    m.ioc.restart();
    m.inbox.clear();
    m.buffer.consume(m.buffer.size());
    m.closeReason.clear();
    m.ws = std::make_unique<websocket::stream<beast::tcp_stream>>(m.ioc);
    bool done = false;
    beast::error_code result;
    std::string where = host + ":" + std::to_string(port);
    tcp::resolver resolver(m.ioc);
    beast::get_lowest_layer(*m.ws).expires_after(timeout);
    resolver.async_resolve(host, std::to_string(port), [&](beast::error_code ec, tcp::resolver::results_type found) {
        if (ec) {
            result = ec;
            done = true;
            return;
        }
        beast::get_lowest_layer(*m.ws).async_connect(found, [&](beast::error_code ec2, const tcp::endpoint&) {
            if (ec2) {
                result = ec2;
                done = true;
                return;
            }
            beast::get_lowest_layer(*m.ws).socket().set_option(tcp::no_delay(true));
            // The WebSocket layer keeps its own time limits from here on, so the one on the TCP
            // stream is switched off.
            beast::get_lowest_layer(*m.ws).expires_never();
            auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
            timeouts.handshake_timeout = timeout;
            m.ws->set_option(timeouts);
            m.ws->read_message_max(kMaxIncoming);
            m.ws->async_handshake(where, "/ws", [&](beast::error_code ec3) {
                result = ec3;
                done = true;
            });
        });
    });
    // The spare second lets the stream report its own timeout first. This limit covers the whole
    // chain, name lookup included: with a timeout of 2 seconds it gives up after 3.
    m.runUntil([&] { return done; }, timeout + std::chrono::seconds(1));
    if (!done || result) {
        std::string why = !done ? "timed out" : result.message();
        m.ws.reset();
        m.ioc.stop();
        m.ioc.restart();
        m.ioc.poll();
        throw NetError("cannot reach the room server at " + where + ": " + why);
    }
    m.ws->text(true);
    // Must come before read(), which does nothing while `open` is false.
    m.open = true;
    m.read();
}

// Tells what the loop last saw; a connection that has dropped since still counts as open.
bool WebSocketClient::connected() const { return impl_->open; }

const std::string& WebSocketClient::closeReason() const { return impl_->closeReason; }

void WebSocketClient::send(const std::string& text) {
    Impl& m = *impl_;
    if (!m.open) throw NetError("the connection to the room server is gone");
    bool done = false;
    beast::error_code result;
    m.ws->async_write(net::buffer(text), [&](beast::error_code ec, std::size_t) {
        result = ec;
        done = true;
    });
    // The pending read goes on meanwhile, so messages that arrive during a send land in the inbox.
    m.runUntil([&] { return done; }, std::chrono::seconds(10));
    if (!done || result) {
        // If the read has already noted why the server closed, that reason is kept and goes into
        // the error.
        m.lost(done ? result.message() : "a message could not be sent in time");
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
    if (!m.ws) return;
    if (m.open) {
        // Cleared first, so that the read ending during the close is not recorded as a loss and
        // closeReason stays unchanged.
        m.open = false;
        bool done = false;
        m.ws->async_close(websocket::close_code::normal, [&](beast::error_code) { done = true; });
        // Waits for the pending read too, and goes on after half a second if the server does not
        // answer.
        m.runUntil([&] { return done && !m.reading; }, std::chrono::milliseconds(500));
    }
    beast::error_code ignored;
    beast::get_lowest_layer(*m.ws).socket().close(ignored);
    // Closing the socket ends a read still pending. Its handler runs here, while `ws` still
    // exists, since it may look there for the reason.
    m.ioc.restart();
    m.ioc.poll();
    m.ws.reset();
}

}  // namespace vorx
