#pragma once
// The room server: one port for the page's files, the list of public rooms
// and the rooms' WebSocket, on a few threads that serve every connection.
// Rooms are made and found here; what happens in a room is the room's.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <unordered_map>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "server/room.h"
#include "server/room_store.h"
#include "server/room_takeover.h"
#include "server/server_options.h"

namespace vorx::server {

// What one address may use, and how fast a connection may talk.
struct Limits {
    std::size_t connectionsPerAddress = 32;  // at once
    std::size_t roomsPerAddress = 30;        // made in one hour
    std::size_t rooms = 200000;              // kept in all
    double messagesPerSecond = 40, messageBurst = 80;
    double chatsPerSecond = 1, chatBurst = 5;
    std::size_t refusedJoinsPerAddress = 20;  // wrong codes or tokens in one hour
};

class Connection;
class Relay;

// Where a client's create or join leads: a room it is in now, a relay to
// the server that serves the room, or the refusal.
struct Placement {
    std::shared_ptr<Room> room;
    std::optional<std::string> relayTo;  // the serving server's address
    bool again = false;  // served by a server not to be reached now: come again
    std::string refusal;
};

class Server {
public:
    // Brings every room in the store back; throws std::exception when the
    // address cannot be had.
    Server(const ServerOptions& options, const Limits& limits, RoomStore& store);
    ~Server();

    // "http://ADDR:PORT/" with the port actually bound.
    std::string url() const;
    // Serves on `threads` threads until SIGTERM or SIGINT (or stop()), then
    // tells every client the server is restarting and returns.
    void run(int threads);
    // Does what SIGTERM does, from any thread.
    void stop();

    // For the connections.
    const Limits& limits() const { return limits_; }
    const std::string& webDir() const { return webDir_; }
    std::shared_ptr<Room> createRoom(const online::ClientMessage& create, const std::string& address, std::string& refusal);
    std::shared_ptr<Room> findRoom(const std::string& code, const std::string& address, std::string& refusal);
    // A join refused for a wrong code or token counts towards the
    // address's limit, once for each code or token (`what`): a client that
    // asks again for the same room is not guessing.
    void refusedJoin(const std::string& address, const std::string& what);
    // Runs `work` on the store's threads, never on those that serve clients
    // (whatever asks the store may wait for it).
    void storeWork(std::function<void()> work);
    // Finds, makes or takes over the room of a create or join and seats
    // `peer` in it, or says where it is served. Asks the store: call it
    // from storeWork.
    Placement place(const online::ClientMessage& m, const std::shared_ptr<Peer>& peer);
    // A client relayed to the server at `url` for room `code`: the relay is
    // ended (and its client comes again) once another server holds the room.
    void watchRelay(const std::string& code, const std::string& url, const std::shared_ptr<Relay>& relay);
    // Ends every relay whose room is held elsewhere now (or by nobody):
    // called by the shared store's rounds.
    void checkRelays();
    std::string roomListJson() const;
    // A connection from `address` opens (false when it has too many) and closes.
    bool admit(const std::string& address);
    void release(const std::string& address);
    void track(const std::shared_ptr<Connection>& c);
    void untrack(const Connection* c);
    bool stopping() const { return stopping_; }
    std::size_t roomCount() const;

    // Link bases and the health line (the load balancer's poll).
    // "http://HOST/" (https with TLS) for a client that asked for HOST, or
    // the --public-url when one was given.
    std::string linkBaseFor(const std::string& host) const;
    bool secure() const { return tls_.has_value(); }
    // The TLS every connection starts with, or none (plain http and ws).
    boost::asio::ssl::context* tlsContext() { return tls_ ? &*tls_ : nullptr; }
    // The TLS of relays to other servers of the store (tls/relay_tls.h),
    // shared by them all; none without a shared store.
    boost::asio::ssl::context* relayTlsContext() { return relayTls_ ? &*relayTls_ : nullptr; }
    // "ok, N rooms" while the server takes rooms; "stopping" after.
    std::string healthLine() const;

    // For servers sharing a store: a room this server does not hold is
    // asked of `takeover` before a join is refused; rooms can be handed to
    // this server (taken over from a server that stopped) and taken from
    // it (another server holds them now: their clients are told to come
    // again, and reach that one).
    void setTakeover(RoomTakeover* takeover) { takeover_ = takeover; }
    void adopt(std::vector<RoomRecord> records);
    void drop(const std::string& code);
    // A room's store refused it a key: this server no longer holds it.
    void lost(const std::string& code);
    bool holds(const std::string& code) const;
    // Where to relay a client that asks for a room another server serves.
    std::optional<std::string> relayTarget(const std::string& code);
    // The servers' relay secret; empty without a shared store.
    std::string relaySecret() const;
    // Every room this server serves, with its room list entry (JSON) when
    // it is listed.
    std::vector<std::pair<std::string, std::optional<std::string>>> listings() const;

private:
    void accept();
    void shutdown();
    // Rooms finish their keys on the server's threads, not the store's.
    Room::Post roomPost();
    // A room of this server, its hooks set.
    std::shared_ptr<Room> newRoom(RoomRecord record, bool restored);
    bool underHourlyLimit(std::map<std::string, std::pair<std::chrono::steady_clock::time_point, std::size_t>>& counts,
                          const std::string& address, std::size_t limit, bool count);

    Limits limits_;
    RoomStore& store_;
    RoomTakeover* takeover_ = nullptr;
    std::string publicUrl_;
    std::optional<boost::asio::ssl::context> tls_, relayTls_;
    std::string webDir_;
    std::atomic<bool> stopping_{false};

    mutable std::mutex roomsMutex_;
    // Keyed by the SHA-256 of the code: finding a room compares no part of
    // the code a client sent with a real one.
    std::unordered_map<std::string, std::shared_ptr<Room>> rooms_;

    std::mutex addressMutex_;
    std::map<std::string, std::size_t> connections_;
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, std::size_t>> created_, refused_;
    std::map<std::string, std::set<std::string>> refusedWhat_;  // this hour's, by address

    std::mutex connectionsMutex_;
    std::map<const Connection*, std::weak_ptr<Connection>> live_;

    struct WatchedRelay {
        std::string code, url;
        std::weak_ptr<Relay> relay;
    };
    std::mutex relaysMutex_;
    std::vector<WatchedRelay> relays_;
    std::string lastRelayProblem_;

    // Last, so that they go first: the handlers still queued when the
    // server stops hold connections, which let go of their address counts
    // and rooms as they go.
    boost::asio::io_context ioc_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::signal_set signals_;
    // Last of all, so that they stop first: joins, the room list and the
    // ends of matches wait for the store here.
    boost::asio::thread_pool storeThreads_{2};
};

}  // namespace vorx::server
