#include "server/server.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <nlohmann/json.hpp>

#include "host/common/replay_file.h"
#include "server/connection.h"
#include "server/relay.h"
#include "server/tls/relay_tls.h"
#include "server/tls/secrets.h"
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
      upkeep_(options.upkeep),
      acceptor_(ioc_),
      signals_(ioc_, SIGTERM, SIGINT),
      acceptPause_(ioc_),
      upkeepTimer_(ioc_) {
    // The certificate is read before anything else, so that a bad one
    // stops the server at once with one line.
    if (!options.scale.tlsCertificate.empty())
        tls_.emplace(makeTlsContext(options.scale.tlsCertificate, options.scale.tlsKey));
    if (options.scale.sharedStore()) relayTls_.emplace(makeRelayTlsContext(options.scale.tlsCertificate));
    if (store_.loadsOnDemand()) {
        // Each room comes back on its first join: starting reads no file.
        removeOldRooms();
        if (auto kept = store_.roomsKept()) logLine(std::to_string(*kept) + " rooms kept, each brought back on its first join");
    } else {
        std::vector<std::string> problems;
        std::vector<RoomRecord> records = store_.loadAll(problems);
        for (const std::string& p : problems) logLine("cannot bring a room back: " + p);
        for (RoomRecord& r : records) {
            std::string code = r.code;
            std::size_t keys = r.keys.size();
            rooms_[sha256Hex(code)] = newRoom(std::move(r), true);
            logLine("room " + code + ": brought back with " + std::to_string(keys) + " keys");
        }
    }
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur < (1u << 30))
        fileLimit_ = static_cast<int>(files.rlim_cur);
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

namespace {
// File descriptors kept for the rooms' files and the page's, never given to
// a connection.
constexpr int kFilesKept = 16;
}  // namespace

void Server::accept() {
    acceptor_.async_accept(net::make_strand(ioc_), [this](boost::beast::error_code ec, tcp::socket socket) {
        if (stopping_) return;
        if (!ec && fileLimit_ > 0 && socket.native_handle() >= fileLimit_ - kFilesKept) {
            // Descriptors are handed out lowest first: one this high means
            // only the last few are left, and those are for the rooms'
            // files (every key opens its room's) and the page's. The
            // client is let go, and accepting waits as when there are none.
            boost::beast::error_code ignored;
            socket.close(ignored);
            ec = boost::system::error_code(EMFILE, boost::system::system_category());
        }
        const int e = ec.value();
        if (ec && ec.category() == boost::system::system_category() &&
            (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM)) {
            // Out of file descriptors (or memory): asking again at once
            // would fail again at once, on every thread, for ever. The
            // connection waits in the listen queue meanwhile.
            if (!acceptFailing_) logLine("cannot accept connections: " + ec.message() + "; trying again every 100 ms");
            acceptFailing_ = true;
            acceptPause_.expires_after(std::chrono::milliseconds(100));
            acceptPause_.async_wait([this](boost::beast::error_code waited) {
                if (!waited && !stopping_) accept();
            });
            return;
        }
        if (!ec) {
            if (acceptFailing_) logLine("accepting connections again");
            acceptFailing_ = false;
            socket.set_option(tcp::no_delay(true), ec);
            serveHttp(std::move(socket), *this);
        }
        accept();
    });
}

void Server::upkeep() {
    upkeepTimer_.expires_after(std::chrono::seconds(1));
    upkeepTimer_.async_wait([this](boost::beast::error_code ec) {
        if (ec || stopping_) return;
        const auto now = std::chrono::steady_clock::now();
        if (store_.loadsOnDemand()) {
            // Every second, so that a finished room nobody watches leaves
            // at once; a look at each room in memory is cheap.
            unloadIdleRooms();
            if (upkeep_.keepDays > 0 && now - lastRemoval_ >= std::chrono::hours(1)) {
                lastRemoval_ = now;
                removeOldRooms();
            }
        }
        if (now - lastPrune_ >= std::chrono::minutes(1)) {
            lastPrune_ = now;
            forgetOldCounts();
        }
        // glibc keeps freed memory for the process; a connection that held
        // megabytes (a long welcome queued) hands it back here.
        if (trimWanted_.exchange(false)) malloc_trim(0);
        upkeep();
    });
}

void Server::unloadIdleRooms(std::optional<std::chrono::steady_clock::duration> grace) {
    std::vector<std::pair<std::string, std::shared_ptr<Room>>> gone;
    {
        // A room being read (a long one takes a second or so) is not
        // waited for: the next second looks again.
        std::unique_lock load(loadMutex_, std::try_to_lock);
        if (!load.owns_lock()) return;
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(roomsMutex_);
        for (auto it = rooms_.begin(); it != rooms_.end();) {
            if (it->second && it->second->retireIfIdle(now, grace.value_or(upkeep_.unloadAfter))) {
                gone.emplace_back(it->second->code(), std::move(it->second));
                it = rooms_.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [code, room] : gone) store_.release(code);
    }
    for (const auto& [code, room] : gone) {
        metrics_.roomUnloaded();
        logLine("room " + code + ": left memory (" + (room->over() ? "its match is over" : "no client in it") + ")");
    }
    // The rooms themselves go here, outside every lock.
    if (!gone.empty()) {
        gone.clear();
        trimWanted_ = true;
    }
}

void Server::forgetOldCounts() {
    // An address's hourly count is kept only for its hour: a server that
    // meets millions of addresses does not keep them all.
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(addressMutex_);
    for (auto it = created_.begin(); it != created_.end();)
        it = now - it->second.first > std::chrono::hours(1) ? created_.erase(it) : std::next(it);
    // Refused joins come back one a minute: an address whose allowance is
    // whole again has nothing to remember.
    const double burst = static_cast<double>(limits_.refusedJoinsPerAddress);
    for (auto it = refused_.begin(); it != refused_.end();) {
        const double left =
            it->second.left + std::chrono::duration<double>(now - it->second.since).count() / kRefusedJoinRefill.count();
        it = left >= burst ? refused_.erase(it) : std::next(it);
    }
    // What an address was refused is remembered while its allowance is not whole.
    for (auto it = refusedWhat_.begin(); it != refusedWhat_.end();)
        it = refused_.count(it->first) ? std::next(it) : refusedWhat_.erase(it);
}

void Server::makeRoomInMemory() {
    if (store_.loadsOnDemand() && roomCount() >= limits_.rooms) unloadIdleRooms(std::chrono::seconds(0));
}

void Server::removeOldRooms() {
    if (upkeep_.keepDays <= 0) return;
    std::lock_guard load(loadMutex_);
    std::vector<std::string> removed = store_.removeUntouched(
        std::chrono::hours(24) * upkeep_.keepDays, [this](const std::string& code) { return holds(code); });
    for (const std::string& code : removed)
        logLine("room " + code + ": removed, untouched for " + std::to_string(upkeep_.keepDays) + " days");
}

RoomSettings Server::roomSettings() {
    RoomSettings s;
    s.metrics = &metrics_;
    s.maxKeys = limits_.keysPerRoom;
    return s;
}

std::shared_ptr<Room> Server::loadRoom(const std::string& code, bool& full) {
    const std::string key = sha256Hex(code);
    std::lock_guard load(loadMutex_);
    {
        std::lock_guard lock(roomsMutex_);
        auto it = rooms_.find(key);
        if (it != rooms_.end()) return it->second;  // loaded meanwhile
        full = rooms_.size() >= limits_.rooms;
        if (full) return nullptr;
    }
    std::optional<RoomRecord> record;
    try {
        record = store_.load(code);
    } catch (const StoreError& e) {
        logLine(std::string("cannot bring a room back: ") + e.what());
        return nullptr;
    }
    if (!record) return nullptr;
    const std::size_t keys = record->keys.size();
    auto room = newRoom(std::move(*record), true);
    {
        std::lock_guard lock(roomsMutex_);
        rooms_[key] = room;
    }
    metrics_.roomLoaded();
    logLine("room " + code + ": brought back with " + std::to_string(keys) + " keys");
    return room;
}

std::string Server::metricsText() {
    ServerMetrics::Gauges g;
    g.roomsInMemory = roomCount();
    g.roomsOnDisk = store_.roomsKept();
    {
        std::lock_guard lock(connectionsMutex_);
        g.connections = live_.size();
    }
    return metrics_.text(g);
}

bool Server::metricsAllowed(const std::string& address) const { return metricsReadableFrom(upkeep_.metrics, address); }

void Server::run(int threads) {
    signals_.async_wait([this](boost::beast::error_code ec, int) {
        if (!ec) shutdown();
    });
    accept();
    upkeep();
    // A handler that throws is logged and the thread serves on: whatever
    // one request or room does, the others go on being served.
    auto serve = [this] {
        for (;;) {
            try {
                ioc_.run();
                return;
            } catch (const std::exception& e) {
                logLine(std::string("a handler failed, the server goes on: ") + e.what());
            } catch (...) {
                logLine("a handler failed with an error of no known kind, the server goes on");
            }
        }
    };
    std::vector<std::thread> more;
    for (int i = 1; i < threads; ++i) more.emplace_back(serve);
    serve();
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
    acceptPause_.cancel();
    upkeepTimer_.cancel();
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

std::string addressGroup(const std::string& address) {
    boost::system::error_code ec;
    net::ip::address a = net::ip::make_address(address, ec);
    if (ec || !a.is_v6()) return address;
    net::ip::address_v6 v6 = a.to_v6();
    if (v6.is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, v6).to_string();
    // One home or one machine is given a /64 (2^64 addresses): it is
    // counted as one address, as a home behind one IPv4 address is.
    net::ip::address_v6::bytes_type bytes = v6.to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return net::ip::address_v6(bytes).to_string() + "/64";
}

bool Server::refusedJoinsLeft(const std::string& group, bool count, std::chrono::seconds& wait) {
    // A bucket of refusals that fills again by one a minute: an address
    // that guessed wrong 20 times waits a minute for each guess more, and
    // the honest players behind one shared address are not shut out for
    // long by one who guesses.
    const auto now = std::chrono::steady_clock::now();
    const double burst = static_cast<double>(limits_.refusedJoinsPerAddress);
    auto [it, fresh] = refused_.try_emplace(group, RefusedJoins{burst, now});
    RefusedJoins& r = it->second;
    r.left = std::min(burst, r.left + std::chrono::duration<double>(now - r.since).count() / kRefusedJoinRefill.count());
    r.since = now;
    if (r.left < 1.0) {
        wait = std::chrono::seconds(static_cast<long>((1.0 - r.left) * static_cast<double>(kRefusedJoinRefill.count())) + 1);
        return false;
    }
    if (count) r.left -= 1.0;
    if (r.left >= burst) refused_.erase(it);  // nothing to remember
    return true;
}

std::shared_ptr<Room> Server::createRoom(const online::ClientMessage& create, const std::string& address, std::string& refusal) {
    {
        std::lock_guard lock(addressMutex_);
        if (!underHourlyLimit(created_, addressGroup(address), limits_.roomsPerAddress, true)) {
            refusal = "too many rooms made from this address: try again later";
            logLine("refused a new room from " + address + ": too many");
            return nullptr;
        }
    }
    makeRoomInMemory();
    RoomRecord record;
    record.seed = create.seed ? *create.seed : static_cast<std::uint32_t>(std::stoul(newSecret(4), nullptr, 16));
    record.listed = create.listed;
    record.created = utcTimestamp();
    std::string key;
    {
        std::lock_guard lock(roomsMutex_);
        if (rooms_.size() >= limits_.rooms) {
            refusal = "the server holds as many rooms as it may at once: try again later";
            logLine("refused a new room from " + address + ": " + std::to_string(rooms_.size()) + " rooms in memory");
            return nullptr;
        }
        // A code no room has, in memory or kept.
        do {
            record.code = newSecret(8);
            key = sha256Hex(record.code);
        } while (rooms_.count(key) || store_.has(record.code));
        rooms_[key] = nullptr;  // reserved while the file is made
    }
    std::shared_ptr<Room> room;
    try {
        std::string code = record.code;
        std::uint32_t seed = record.seed;
        bool listed = record.listed;
        room = newRoom(std::move(record), false);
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
        std::chrono::seconds wait{};
        if (!refusedJoinsLeft(addressGroup(address), false, wait)) {
            refusal = "too many refused joins from this address: try again in " + std::to_string(wait.count()) +
                      " seconds";
            return nullptr;
        }
    }
    std::shared_ptr<Room> room;
    {
        std::lock_guard lock(roomsMutex_);
        auto it = rooms_.find(sha256Hex(code));
        if (it != rooms_.end()) room = it->second;
    }
    if (!room && store_.loadsOnDemand()) {
        makeRoomInMemory();
        bool full = false;
        room = loadRoom(code, full);
        if (full) {
            // The room is there: asking again later finds it.
            logLine("refused a join from " + address + ": as many rooms in memory as may be");
            refusal = "the server holds as many rooms as it may at once: try again later";
            return nullptr;
        }
    }
    if (!room && takeover_) {
        // Kept in the shared store and held by no live server: this one
        // takes it over now, from its log.
        try {
            if (std::optional<RoomRecord> record = takeover_->take(code)) {
                adopt({std::move(*record)});
                std::lock_guard lock(roomsMutex_);
                auto it = rooms_.find(sha256Hex(code));
                if (it != rooms_.end()) room = it->second;
            }
        } catch (const std::exception& e) {
            logLine(std::string("cannot take a room over: ") + e.what());
        }
    }
    if (!room) {
        refusedJoin(address, "room " + sha256Hex(code));
        logLine("refused a join from " + address + ": no such room" +
                (takeover_ ? " (the shared store has no room of that code to serve)" : ""));
        refusal = "no such room";
    }
    return room;
}

void Server::refusedJoin(const std::string& address, const std::string& what) {
    std::lock_guard lock(addressMutex_);
    // The same room or token asked for again counts once: a client that
    // retries a room the server no longer has is not shut out by it.
    const std::string group = addressGroup(address);
    if (!refusedWhat_[group].insert(what).second) return;
    std::chrono::seconds wait{};
    refusedJoinsLeft(group, true, wait);
}

void Server::storeWork(std::function<void()> work) {
    net::post(storeThreads_, [work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& e) {
            logLine(std::string("a call to the store failed: ") + e.what());
        }
    });
}

Placement Server::place(const online::ClientMessage& m, const std::shared_ptr<Peer>& peer) {
    // A room let go just as it was found (from memory, or to another
    // server) is found again: loaded, relayed to, or taken over anew. One
    // that keeps slipping away is asked for again by the client.
    for (int tries = 0; tries < 3; ++tries) {
        Placement p = placeOnce(m, peer);
        if (p.refusal != kRoomRetired) return p;
    }
    Placement p;
    p.again = true;
    return p;
}

Placement Server::placeOnce(const online::ClientMessage& m, const std::shared_ptr<Peer>& peer) {
    Placement p;
    const std::string& address = peer->address();
    if (m.type == online::ClientMessage::Type::Create) {
        p.room = createRoom(m, address, p.refusal);
    } else {
        // Served by another live server: the client is relayed there.
        auto servedElsewhere = [&]() -> std::optional<std::string> {
            if (holds(m.room)) return std::nullopt;
            std::optional<std::string> target = relayTarget(m.room);
            if (target && Relay::targetOf(*target)) return target;
            return std::nullopt;
        };
        // Held by a node whose address has lapsed (its store refuses it
        // a moment): not a room that is gone.
        auto unreachable = [&] {
            if (!takeover_ || holds(m.room) || !takeover_->heldElsewhere(m.room)) return false;
            logLine("room " + m.room + ": its node cannot be reached now: a client from " + address + " comes again");
            return true;
        };
        if ((p.relayTo = servedElsewhere())) return p;
        if ((p.again = unreachable())) return p;
        p.room = findRoom(m.room, address, p.refusal);
        // Another server may have taken the room over meanwhile.
        if (!p.room && ((p.relayTo = servedElsewhere()) || (p.again = unreachable()))) {
            p.refusal.clear();
            return p;
        }
    }
    if (!p.room) return p;
    if (std::optional<std::string> why = p.room->join(peer, m, m.type == online::ClientMessage::Type::Create)) {
        if (why->rfind("wrong token", 0) == 0) refusedJoin(address, "token " + sha256Hex(m.room + " " + m.token));
        p.room.reset();
        p.refusal = *why;
    }
    return p;
}

void Server::watchRelay(const std::string& code, const std::string& url, const std::shared_ptr<Relay>& relay) {
    std::lock_guard lock(relaysMutex_);
    relays_.push_back({code, url, relay});
}

void Server::checkRelays() {
    if (!takeover_) return;
    std::vector<WatchedRelay> watched;
    {
        std::lock_guard lock(relaysMutex_);
        std::erase_if(relays_, [](const WatchedRelay& w) { return w.relay.expired(); });
        watched = relays_;
    }
    if (watched.empty()) return;
    std::vector<std::string> codes;
    for (const WatchedRelay& w : watched) codes.push_back(w.code);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    std::vector<std::optional<std::string>> owners;
    try {
        owners = takeover_->ownerUrls(codes);
        lastRelayProblem_.clear();
    } catch (const std::exception& e) {
        // Said once, not at every check while the store is away.
        if (lastRelayProblem_ != e.what()) logLine(std::string("cannot ask who serves the relayed rooms: ") + e.what());
        lastRelayProblem_ = e.what();
        return;
    }
    std::map<std::string, std::optional<std::string>> ownerOf;
    for (std::size_t i = 0; i < codes.size() && i < owners.size(); ++i) ownerOf[codes[i]] = owners[i];
    std::set<std::string> moved;
    std::set<const Relay*> ended;
    for (const WatchedRelay& w : watched) {
        if (ownerOf[w.code] == w.url) continue;
        if (auto relay = w.relay.lock()) {
            relay->moved();
            ended.insert(relay.get());
        }
        moved.insert(w.code);
    }
    {
        // Ended: not watched again while its client is still on its way out.
        std::lock_guard lock(relaysMutex_);
        std::erase_if(relays_, [&](const WatchedRelay& w) {
            auto relay = w.relay.lock();
            return !relay || ended.count(relay.get());
        });
    }
    for (const std::string& code : moved)
        logLine("room " + code + ": no longer served where its relayed clients were sent: they connect again");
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
    std::size_t& n = connections_[addressGroup(address)];
    if (n >= limits_.connectionsPerAddress) {
        if (n == limits_.connectionsPerAddress) logLine("refused a connection from " + address + ": too many at once");
        return false;
    }
    ++n;
    return true;
}

void Server::release(const std::string& address) {
    std::lock_guard lock(addressMutex_);
    auto it = connections_.find(addressGroup(address));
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

std::shared_ptr<Room> Server::newRoom(RoomRecord record, bool restored) {
    const std::string code = record.code;
    auto room = std::make_shared<Room>(std::move(record), store_, restored, roomPost(), roomSettings());
    room->setStoreHooks([this](std::function<void()> f) { storeWork(std::move(f)); },
                        [this, code, which = room.get()] { lost(code, which); });
    return room;
}

void Server::adopt(std::vector<RoomRecord> records) {
    for (RoomRecord& r : records) {
        const std::string code = r.code;
        const std::string key = sha256Hex(code);
        const std::size_t keys = r.keys.size();
        // A room still here with fewer keys than the record just taken is
        // one this server no longer held (its loss not yet acted on): the
        // record replaces it. Every key a room has the store accepted, so a
        // room with as many keys or more (taken a moment ago by another of
        // this server's threads, and played since) is the one to keep.
        auto current = [&]() -> std::optional<std::shared_ptr<Room>> {
            std::lock_guard lock(roomsMutex_);
            auto it = rooms_.find(key);
            if (it == rooms_.end()) return std::shared_ptr<Room>();
            if (!it->second || it->second->keys() >= keys) return std::nullopt;  // being made, or not behind
            return it->second;
        };
        if (!current()) continue;
        auto room = newRoom(std::move(r), true);
        const bool over = room->over();
        std::shared_ptr<Room> stale;
        {
            std::lock_guard lock(roomsMutex_);
            auto it = rooms_.find(key);
            if (it != rooms_.end() && (!it->second || it->second->keys() >= keys)) continue;
            if (it != rooms_.end()) stale = std::move(it->second);
            rooms_[key] = std::move(room);
        }
        logLine("room " + code + ": " + (over ? "its match of " + std::to_string(keys) + " keys is over, to watch"
                                              : "taken over with " + std::to_string(keys) + " keys"));
        if (stale) {
            logLine("room " + code + ": the room served here before was behind the store: its clients connect again");
            stale->evict();
        }
    }
}

void Server::drop(const std::string& code) {
    std::shared_ptr<Room> room;
    {
        std::lock_guard lock(roomsMutex_);
        auto it = rooms_.find(sha256Hex(code));
        if (it == rooms_.end() || !it->second) return;
        room = std::move(it->second);
        rooms_.erase(it);
    }
    logLine("room " + code + ": this node no longer holds it (another does, or the store lost it): its clients connect again");
    room->evict();
}

void Server::lost(const std::string& code, const Room* which) {
    std::shared_ptr<Room> room;
    {
        std::lock_guard lock(roomsMutex_);
        auto it = rooms_.find(sha256Hex(code));
        if (it == rooms_.end() || it->second.get() != which) return;
        room = std::move(it->second);
        rooms_.erase(it);
    }
    logLine("room " + code + ": the store no longer lets this server add to it: its clients connect again");
}

bool Server::holds(const std::string& code) const {
    std::lock_guard lock(roomsMutex_);
    auto it = rooms_.find(sha256Hex(code));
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
