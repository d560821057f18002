#include "server/server.h"

#include <sys/resource.h>

#include <cerrno>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "server/connection.h"
#include "server/http_session.h"
#include "server/server_log.h"
#include "server/tls/relay_tls.h"
#include "server/tls/secrets.h"
#include "server/tls/tls_context.h"

// The server's own life: made (TLS, the rooms brought back, the port
// bound), accepting connections, run on its threads, and stopped; the
// connections it tracks, its address, its health line and its metrics.
// Its rooms are server_rooms.cpp's, its limits per address
// server_address_limits.cpp's, its upkeep server_upkeep.cpp's and what it
// asks of the other servers of a shared store server_nodes.cpp's.

namespace vorx::server {

namespace net = boost::asio;
using tcp = net::ip::tcp;

Server::Server(const ServerOptions& options, const Limits& limits, RoomStore& store)
    : limits_(limits),
      store_(store),
      publicUrl_(options.deployment.publicUrl),
      webDir_(options.webDir),
      upkeep_(options.upkeep),
      acceptor_(ioc_),
      signals_(ioc_, SIGTERM, SIGINT),
      acceptPause_(ioc_),
      upkeepTimer_(ioc_) {
    // The certificate is read before anything else, so that a bad one
    // stops the server at once with one line.
    if (!options.deployment.tlsCertificate.empty())
        tls_.emplace(makeTlsContext(options.deployment.tlsCertificate, options.deployment.tlsKey));
    if (options.deployment.sharedStore()) relayTls_.emplace(makeRelayTlsContext(options.deployment.tlsCertificate));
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
    // Asked of the open socket rather than the options, so that with port 0 the link shows the
    // port the system chose.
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
    // Posted rather than called, so the shutdown runs on one of the threads in run and the caller
    // returns at once.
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

void Server::track(const std::shared_ptr<Connection>& c) {
    std::lock_guard lock(connectionsMutex_);
    // Holds no ownership: a connection can end while listed. Its address is the key, so untrack
    // can still find the entry once no strong pointer is left. Shutdown waits for the map to be
    // empty, so an entry must be removed even after its connection has died.
    live_[c.get()] = c;
}

void Server::untrack(const Connection* c) {
    std::lock_guard lock(connectionsMutex_);
    live_.erase(c);
}

std::string Server::linkBaseFor(const std::string& host) const {
    if (!publicUrl_.empty()) return publicUrl_;
    return (tls_ ? "https://" : "http://") + host + "/";
}

std::string Server::healthLine() const {
    if (stopping_) return "stopping";
    return "ok, " + std::to_string(roomCount()) + " rooms";
}

}  // namespace vorx::server
