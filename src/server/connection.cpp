#include "server/connection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include "server/server.h"
#include "server/server_log.h"

namespace vorx::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A client that reads nothing while its messages pile up is let go: past
// this many messages, or this many bytes behind the first one (which may
// be a welcome longer than this).
constexpr std::size_t kMaxQueued = 4096;
constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;
// A resync asked while this much is still waiting to be sent to the
// connection is not answered: the welcome it would get would only wait
// behind what it has not read yet.
constexpr std::size_t kResyncQueuedBytes = 64 * 1024;
// A connection that held this much at once asks for memory to be given
// back to the system once it closes.
constexpr std::size_t kLargeQueue = 256 * 1024;
// Frames past this are cut off by the WebSocket layer itself; between the
// protocol's limit and this one the client is told the limit first.
constexpr std::size_t kMaxFrame = 64 * 1024;

std::string errorMessage(const std::string& reason) {
    online::ServerMessage m;
    m.type = online::ServerMessage::Type::Error;
    m.reason = reason;
    return online::writeServerMessage(m);
}

}  // namespace

// Tokens are topped up from the time passed, not by a timer. With a rate of 2, a burst of 5 and
// 0.4 tokens left, a call half a second later has 1.4, takes one and leaves 0.4; another call at
// once is refused. A refusal costs nothing and keeps the fraction, so waiting always helps.
bool RateLimit::take() {
    auto now = std::chrono::steady_clock::now();
    tokens_ = std::min(burst_, tokens_ + std::chrono::duration<double>(now - last_).count() * rate_);
    last_ = now;
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}

Connection::Connection(MaybeTlsStream stream, Server& server, std::string address, std::string linkBase)
    : ws_(std::move(stream)),
      server_(server),
      address_(std::move(address)),
      linkBase_(std::move(linkBase)),
      messages_(server.limits().messagesPerSecond, server.limits().messageBurst),
      chats_(server.limits().chatsPerSecond, server.limits().chatBurst),
      resyncs_(server.limits().resyncsPerSecond, server.limits().resyncBurst) {}

Connection::~Connection() {
    server_.metrics().queued(-static_cast<std::int64_t>(queuedBytes_));
    if (mostQueued_ >= kLargeQueue) server_.giveMemoryBack();
    server_.release(address_);
}

void Connection::start(http::request<http::string_body> upgrade) {
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(60);  // with pings, so only a vanished client times out
    ws_.set_option(timeouts);
    ws_.read_message_max(kMaxFrame);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "vorx-server"); }));
    // A failed handshake must go through finish() too, or the server would go on tracking this
    // connection.
    ws_.async_accept(upgrade, [self = shared_from_this()](beast::error_code ec) {
        if (ec) return self->finish();
        self->read();
    });
}

void Connection::read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->finish();
        std::string text = beast::buffers_to_string(self->buffer_.data());
        self->buffer_.consume(self->buffer_.size());
        if (!self->closing_) {
            // The protocol's messages are JSON text: a binary frame is no
            // client of this server's.
            if (!self->ws_.got_text()) {
                self->closeWith("binary frames are not taken: every message is a text frame of JSON");
            } else {
                // A message that fails in its handling closes its own
                // connection, not the server.
                try {
                    self->onMessage(text);
                } catch (const std::exception& e) {
                    logLine(std::string("a message from ") + self->address_ + " failed: " + e.what());
                    self->closeWith("the server could not handle that message");
                }
            }
        }
        // While a join is with the store, nothing more is read: the client
        // waits for its welcome before it sends anything else.
        if (!self->closed_ && !self->joining_) self->read();
    });
}

void Connection::placed(Placement p, const std::string& code, const std::string& join) {
    joining_ = false;
    if (p.relayTo) {
        if (closed_) return;
        if (std::optional<Relay::Target> where = Relay::targetOf(*p.relayTo)) startRelay(*where, code, *p.relayTo, join);
    } else if (p.again) {
        restart();
    } else if (p.room) {
        // Gone while its join was with the store: it leaves at once.
        if (closed_) return p.room->leave(this);
        room_ = std::move(p.room);
    } else {
        closeWith(p.refusal);
    }
    if (!closed_) read();
}

void Connection::startRelay(const Relay::Target& target, const std::string& code, const std::string& url,
                            const std::string& join) {
    std::weak_ptr<Connection> weak = shared_from_this();
    relay_ = std::make_shared<Relay>(
        ws_.get_executor(), target, server_.relayTlsContext(), address_, linkBase_, server_.relaySecret(),
        [weak](std::string m) {
            if (auto c = weak.lock()) c->send(std::move(m));
        },
        [weak](const std::string& refusal) {
            auto c = weak.lock();
            if (!c) return;
            // The serving server went away: the client comes again, and
            // finds the room where it is served then.
            if (refusal.empty()) return c->restart();
            // It could not prove who it is: coming again would not help.
            logLine("refused a relayed join from " + c->address_ + ": " + refusal);
            c->closeWith("the server that serves this room cannot be verified");
        });
    server_.watchRelay(code, url, relay_);
    relay_->start(join);
}

void Connection::onMessage(const std::string& text) {
    auto flood = [this] {
        closeWith("too many messages: keep to " + std::to_string(static_cast<int>(server_.limits().messagesPerSecond)) +
                  " a second");
    };
    // Relayed: the serving server paces and limits it as its own client.
    if (relay_) return relay_->send(text);
    online::MessageRead<online::ClientMessage> read = online::readClientMessage(text);
    // A key the game takes is paced by the game itself (the next can only
    // be sent once this one has come back), and so is a check for a later
    // point than this connection's last one (there is one a turn): only
    // the rest counts towards the limit, refused keys among them. A
    // scripted client plays far faster than anyone types.
    using Type = online::ClientMessage::Type;
    const bool key = read.message && read.message->type == Type::Key && room_;
    bool paced = key;
    if (read.message && read.message->type == Type::Check && room_ && read.message->n > lastCheck_ &&
        read.message->n <= room_->keys()) {
        lastCheck_ = read.message->n;
        paced = true;
    }
    if (!paced && !messages_.take()) return flood();
    if (!read.message) {
        // Before a room is joined nothing else is expected: a client that
        // speaks something else is let go.
        if (!room_) return closeWith(read.error);
        return send(errorMessage(read.error));
    }
    const online::ClientMessage& m = *read.message;
    // The client's keepalive, in a room or not: it learns its line is dead
    // when these stop coming back.
    if (m.type == Type::Ping) {
        online::ServerMessage pong;
        pong.type = online::ServerMessage::Type::Pong;
        return send(online::writeServerMessage(pong));
    }
    if (m.type == Type::Create || m.type == Type::Join) {
        if (room_) return send(errorMessage("this connection is in a room already"));
        version_ = m.version;
        // Finding, making or taking over a room asks the store: on the
        // store's threads, the answer coming back to this connection's.
        joining_ = true;
        server_.storeWork([self = shared_from_this(), m, text] {
            Placement p;
            try {
                p = self->server_.place(m, self);
            } catch (const std::exception& e) {
                // The store failed us midway: the client comes again.
                logLine(std::string("cannot place a client from ") + self->address_ + ": " + e.what());
                p = Placement{};
                p.again = true;
            }
            net::dispatch(self->ws_.get_executor(), [self, p = std::move(p), code = m.room, text]() mutable {
                self->placed(std::move(p), code, text);
            });
        });
        return;
    }
    if (!room_) return closeWith("create or join a room first");
    switch (m.type) {
    case Type::Key:
        if (!room_->key(this, m.key, m.at) && !messages_.take()) flood();
        return;
    case Type::Check:
        // A check that differs is answered with the whole log. A check
        // for a later point comes once a turn; another one (again at a
        // point it checked, or an earlier one) is held to the resyncs'
        // limits, or it would be a resync by another name.
        if (!paced && (queuedBytes_ > kResyncQueuedBytes || !resyncs_.take())) return;
        return room_->check(this, m.n, m.digest);
    case Type::Chat:
        if (!chats_.take()) return send(errorMessage("too many chat lines: wait a moment"));
        return room_->chat(this, m.text);
    case Type::Takeover: return room_->takeover(this, *m.seat);
    case Type::Resync:
        // Each answer is the whole log: a few a minute are plenty for a
        // client that lost its place.
        if (!resyncs_.take()) return send(errorMessage("too many resyncs: wait for the welcome"));
        if (queuedBytes_ > kResyncQueuedBytes) return;
        return room_->resync(this);
    default: return;
    }
}

void Connection::send(std::string message) {
    net::post(ws_.get_executor(), [self = shared_from_this(), m = std::move(message)]() mutable {
        if (self->closed_ || self->closing_) return;
        if (!self->queue_.empty() &&
            (self->queue_.size() >= kMaxQueued || self->queuedBytes_ + m.size() > kMaxQueuedBytes)) {
            logLine("closing a connection from " + self->address_ + ": it does not read what it is sent (" +
                    std::to_string(self->queuedBytes_) + " bytes waiting)");
            self->server_.metrics().slowReaderClosed();
            return self->finish();
        }
        self->push(std::move(m));
        if (self->queue_.size() == 1) self->write();
    });
}

void Connection::push(std::string message) {
    queuedBytes_ += message.size();
    mostQueued_ = std::max(mostQueued_, queuedBytes_);
    server_.metrics().queued(static_cast<std::int64_t>(message.size()));
    queue_.push_back(std::move(message));
}

void Connection::pop() {
    queuedBytes_ -= queue_.front().size();
    server_.metrics().queued(-static_cast<std::int64_t>(queue_.front().size()));
    queue_.pop_front();
}

void Connection::dropQueue() {
    // The front is being written (a queue that is not empty always has a
    // write under way) and stays until its handler runs; the rest goes
    // now, not when the last handler lets go of the connection.
    while (queue_.size() > 1) {
        queuedBytes_ -= queue_.back().size();
        server_.metrics().queued(-static_cast<std::int64_t>(queue_.back().size()));
        queue_.pop_back();
    }
}

void Connection::closeWith(const std::string& reason) {
    logLine("closing a connection from " + address_ + ": " + reason);
    net::dispatch(ws_.get_executor(), [self = shared_from_this(), m = errorMessage(reason)]() mutable {
        if (self->closed_ || self->closing_) return;
        self->closing_ = true;
        self->push(std::move(m));
        if (self->queue_.size() == 1) self->write();
    });
}

void Connection::restart() {
    net::post(ws_.get_executor(), [self = shared_from_this()] {
        if (self->closed_ || self->closing_) return;
        self->closing_ = true;
        online::ServerMessage m;
        m.type = online::ServerMessage::Type::Restarting;
        self->push(online::writeServerMessage(m));
        if (self->queue_.size() == 1) self->write();
    });
}

void Connection::write() {
    ws_.text(true);
    ws_.async_write(net::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->finish();
        self->pop();
        if (!self->queue_.empty()) return self->write();
        if (self->closing_)
            self->ws_.async_close(websocket::close_code::normal, [self](beast::error_code) { self->finish(); });
    });
}

void Connection::finish() {
    if (closed_) return;
    closed_ = true;
    dropQueue();
    if (room_) room_->leave(this);
    room_.reset();
    if (relay_) relay_->close();
    relay_.reset();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    server_.untrack(this);
}

}  // namespace vorx::server
