#include "server/server.h"

#include <iostream>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <nlohmann/json.hpp>

#include "host/common/replay_file.h"
#include "online/referee.h"
#include "online/sha256.h"
#include "server/connection.h"
#include "server/tls/relay_tls.h"
#include "server/tls/tls_context.h"

namespace vorx::server {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using json = nlohmann::json;

void logLine(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cerr << line << "\n" << std::flush;
}

Server::Server(const ServerOptions& options, const Limits& limits, RoomStore& store)
    : limits_(limits),
      store_(store),
      publicUrl_(options.scale.publicUrl),
      webDir_(options.webDir),
      acceptor_(ioc_),
      signals_(ioc_, SIGTERM, SIGINT) {
    // The certificate is read before anything else, so that a bad one
    // stops the server at once with one line.
    if (!options.scale.tlsCertificate.empty())
        tls_.emplace(makeTlsContext(options.scale.tlsCertificate, options.scale.tlsKey));
    if (options.scale.sharedStore()) relayTls_.emplace(makeRelayTlsContext(options.scale.tlsCertificate));
    std::vector<std::string> problems;
    std::vector<RoomRecord> records = store_.loadAll(problems);
    for (const std::string& p : problems) logLine("cannot bring a room back: " + p);
    for (RoomRecord& r : records) {
        std::string code = r.code;
        std::size_t keys = r.keys.size();
        auto room = std::make_shared<Room>(std::move(r), store_, true, roomPost());
        rooms_[online::sha256Hex(code)] = std::move(room);
        logLine("room " + code + ": brought back with " + std::to_string(keys) + " keys");
    }
    tcp::endpoint endpoint(net::ip::make_address(options.address), options.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
}

Server::~Server() = default;

std::string Server::url() const {
    tcp::endpoint e = acceptor_.local_endpoint();
    std::string host = e.address().to_string();
    if (e.address().is_v6()) host = "[" + host + "]";
    return (tls_ ? "https://" : "http://") + host + ":" + std::to_string(e.port()) + "/";
}

void Server::accept() {
    acceptor_.async_accept(net::make_strand(ioc_), [this](boost::beast::error_code ec, tcp::socket socket) {
        if (stopping_) return;
        if (!ec) {
            socket.set_option(tcp::no_delay(true), ec);
            serveHttp(std::move(socket), *this);
        }
        accept();
    });
}

void Server::run(int threads) {
    signals_.async_wait([this](boost::beast::error_code ec, int) {
        if (!ec) shutdown();
    });
    accept();
    std::vector<std::thread> more;
    for (int i = 1; i < threads; ++i) more.emplace_back([this] { ioc_.run(); });
    ioc_.run();
    for (std::thread& t : more) t.join();
}

void Server::stop() {
    net::post(ioc_, [this] { shutdown(); });
}

void Server::shutdown() {
    if (stopping_.exchange(true)) return;
    boost::beast::error_code ignored;
    acceptor_.close(ignored);
    signals_.cancel(ignored);
    std::vector<std::shared_ptr<Connection>> all;
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto& [id, c] : live_)
            if (auto p = c.lock()) all.push_back(std::move(p));
    }
    for (auto& c : all) c->restart();
    logLine("stopping: told " + std::to_string(all.size()) + " clients the server is restarting");
    // Every accepted key is in its file already (each is written before it
    // is sent). The clients are given a moment to hear the news, then the
    // threads stop whatever is still open.
    auto timer = std::make_shared<net::steady_timer>(ioc_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, timer, deadline, poll] {
        bool empty;
        {
            std::lock_guard lock(connectionsMutex_);
            empty = live_.empty();
        }
        if (empty || std::chrono::steady_clock::now() > deadline) {
            ioc_.stop();
            *poll = nullptr;  // breaks the cycle
            return;
        }
        timer->expires_after(std::chrono::milliseconds(20));
        timer->async_wait([poll](boost::beast::error_code) {
            if (*poll) (*poll)();
        });
    };
    (*poll)();
}

bool Server::underHourlyLimit(std::map<std::string, std::pair<std::chrono::steady_clock::time_point, std::size_t>>& counts,
                              const std::string& address, std::size_t limit, bool count) {
    auto now = std::chrono::steady_clock::now();
    auto& [since, n] = counts[address];
    if (n == 0 || now - since > std::chrono::hours(1)) {
        since = now;
        n = 0;
    }
    if (n >= limit) return false;
    if (count) ++n;
    return true;
}

std::shared_ptr<Room> Server::createRoom(const online::ClientMessage& create, const std::string& address, std::string& refusal) {
    {
        std::lock_guard lock(addressMutex_);
        if (!underHourlyLimit(created_, address, limits_.roomsPerAddress, true)) {
            refusal = "too many rooms made from this address: try again later";
            logLine("refused a new room from " + address + ": too many");
            return nullptr;
        }
    }
    RoomRecord record;
    record.seed = create.seed ? *create.seed : static_cast<std::uint32_t>(std::stoul(online::newSecret(4), nullptr, 16));
    record.listed = create.listed;
    record.created = utcTimestamp();
    std::string key;
    {
        std::lock_guard lock(roomsMutex_);
        if (rooms_.size() >= limits_.rooms) {
            refusal = "the server holds as many rooms as it may";
            return nullptr;
        }
        do {
            record.code = online::newSecret(8);
            key = online::sha256Hex(record.code);
        } while (rooms_.count(key));
        rooms_[key] = nullptr;  // reserved while the file is made
    }
    std::shared_ptr<Room> room;
    try {
        std::string code = record.code;
        std::uint32_t seed = record.seed;
        bool listed = record.listed;
        room = std::make_shared<Room>(std::move(record), store_, false, roomPost());
        logLine("room " + code + ": created (seed " + std::to_string(seed) + (listed ? ", public" : "") + ") from " +
                address);
    } catch (const std::exception& e) {
        logLine(std::string("cannot make a room: ") + e.what());
        refusal = "the server cannot keep a new room";
    }
    std::lock_guard lock(roomsMutex_);
    if (room)
        rooms_[key] = room;
    else
        rooms_.erase(key);
    return room;
}

std::shared_ptr<Room> Server::findRoom(const std::string& code, const std::string& address, std::string& refusal) {
    {
        std::lock_guard lock(addressMutex_);
        if (!underHourlyLimit(refused_, address, limits_.refusedJoinsPerAddress, false)) {
            refusal = "too many refused joins from this address: try again later";
            return nullptr;
        }
    }
    std::shared_ptr<Room> room;
    {
        std::lock_guard lock(roomsMutex_);
        auto it = rooms_.find(online::sha256Hex(code));
        if (it != rooms_.end()) room = it->second;
    }
    if (!room && takeover_) {
        // Kept in the shared store and held by no live server: this one
        // takes it over now, from its log.
        try {
            if (std::optional<RoomRecord> record = takeover_->take(code)) {
                adopt({std::move(*record)});
                std::lock_guard lock(roomsMutex_);
                auto it = rooms_.find(online::sha256Hex(code));
                if (it != rooms_.end()) room = it->second;
            }
        } catch (const std::exception& e) {
            logLine(std::string("cannot take a room over: ") + e.what());
        }
    }
    if (!room) {
        refusedJoin(address);
        logLine("refused a join from " + address + ": no such room");
        refusal = "no such room";
    }
    return room;
}

void Server::refusedJoin(const std::string& address) {
    std::lock_guard lock(addressMutex_);
    underHourlyLimit(refused_, address, limits_.refusedJoinsPerAddress, true);
}

std::string Server::roomListJson() const {
    std::vector<std::shared_ptr<Room>> all;
    {
        std::lock_guard lock(roomsMutex_);
        for (const auto& [key, room] : rooms_)
            if (room) all.push_back(room);
    }
    json list = json::array();
    if (takeover_) {
        // Servers sharing a store list every server's public rooms.
        try {
            for (const std::string& entry : takeover_->publicRooms()) list.push_back(json::parse(entry));
            return json{{"rooms", list}}.dump() + "\n";
        } catch (const std::exception& e) {
            logLine(std::string("cannot list the shared rooms: ") + e.what());
            list = json::array();
        }
    }
    for (const auto& room : all) {
        if (auto l = room->listing())
            list.push_back({{"room", l->code}, {"names", l->names}, {"freeSeats", l->freeSeats}, {"keys", l->keys}});
    }
    return json{{"rooms", list}}.dump() + "\n";
}

bool Server::admit(const std::string& address) {
    std::lock_guard lock(addressMutex_);
    std::size_t& n = connections_[address];
    if (n >= limits_.connectionsPerAddress) {
        if (n == limits_.connectionsPerAddress) logLine("refused a connection from " + address + ": too many at once");
        return false;
    }
    ++n;
    return true;
}

void Server::release(const std::string& address) {
    std::lock_guard lock(addressMutex_);
    auto it = connections_.find(address);
    if (it != connections_.end() && it->second > 0 && --it->second == 0) connections_.erase(it);
}

void Server::track(const std::shared_ptr<Connection>& c) {
    std::lock_guard lock(connectionsMutex_);
    live_[c.get()] = c;
}

void Server::untrack(const Connection* c) {
    std::lock_guard lock(connectionsMutex_);
    live_.erase(c);
}

std::size_t Server::roomCount() const {
    std::lock_guard lock(roomsMutex_);
    return rooms_.size();
}

std::string Server::linkBaseFor(const std::string& host) const {
    if (!publicUrl_.empty()) return publicUrl_;
    return (tls_ ? "https://" : "http://") + host + "/";
}

std::string Server::healthLine() const {
    if (stopping_) return "stopping";
    return "ok, " + std::to_string(roomCount()) + " rooms";
}

Room::Post Server::roomPost() {
    return [this](std::function<void()> f) { net::post(ioc_, std::move(f)); };
}

void Server::adopt(std::vector<RoomRecord> records) {
    for (RoomRecord& r : records) {
        const std::string code = r.code;
        const std::string key = online::sha256Hex(code);
        {
            std::lock_guard lock(roomsMutex_);
            if (rooms_.count(key)) continue;
        }
        const std::size_t keys = r.keys.size();
        auto room = std::make_shared<Room>(std::move(r), store_, true, roomPost());
        const bool over = room->over();
        {
            std::lock_guard lock(roomsMutex_);
            if (!rooms_.emplace(key, std::move(room)).second) continue;
        }
        logLine("room " + code + ": " + (over ? "its match of " + std::to_string(keys) + " keys is over, to watch"
                                              : "taken over with " + std::to_string(keys) + " keys"));
    }
}

void Server::drop(const std::string& code) {
    std::shared_ptr<Room> room;
    {
        std::lock_guard lock(roomsMutex_);
        auto it = rooms_.find(online::sha256Hex(code));
        if (it == rooms_.end() || !it->second) return;
        room = std::move(it->second);
        rooms_.erase(it);
    }
    logLine("room " + code + ": another server holds it now");
    room->evict();
}

bool Server::holds(const std::string& code) const {
    std::lock_guard lock(roomsMutex_);
    auto it = rooms_.find(online::sha256Hex(code));
    return it != rooms_.end() && it->second;
}

std::vector<std::pair<std::string, std::optional<std::string>>> Server::listings() const {
    std::vector<std::shared_ptr<Room>> all;
    {
        std::lock_guard lock(roomsMutex_);
        for (const auto& [key, room] : rooms_)
            if (room) all.push_back(room);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    for (const auto& room : all) {
        std::optional<std::string> entry;
        if (auto l = room->listing())
            entry = json{{"room", l->code}, {"names", l->names}, {"freeSeats", l->freeSeats}, {"keys", l->keys}}.dump();
        out.emplace_back(room->code(), std::move(entry));
    }
    return out;
}

std::optional<std::string> Server::relayTarget(const std::string& code) {
    if (!takeover_) return std::nullopt;
    try {
        return takeover_->ownerUrl(code);
    } catch (const std::exception& e) {
        logLine(std::string("cannot ask who serves a room: ") + e.what());
        return std::nullopt;
    }
}

std::string Server::relaySecret() const { return takeover_ ? takeover_->relaySecret() : std::string(); }

}  // namespace vorx::server
