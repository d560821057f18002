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
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include "server/node_group.h"
#include "server/room.h"
#include "server/server_metrics.h"
#include "server/server_options.h"
#include "server/store/room_store.h"

namespace vorx::server {

// What one address may use, and how fast a connection may talk.
struct Limits {
    std::size_t connectionsPerAddress = 32;  // at once
    std::size_t roomsPerAddress = 30;        // made in one hour
    // In memory at once (--rooms-in-memory); a room that leaves memory
    // makes room for another, so reaching it refuses new rooms only while
    // that many are in use.
    std::size_t rooms = 30000;
    std::size_t keysPerRoom = 100000;
    double messagesPerSecond = 40, messageBurst = 80;
    double chatsPerSecond = 1, chatBurst = 5;
    double resyncsPerSecond = 0.2, resyncBurst = 3;  // each answered with the whole log
    std::size_t refusedJoinsPerAddress = 20;  // wrong codes or tokens at once, one more a minute
};

// What one refused join costs an address: the minute in which its
// allowance grows back by one.
inline constexpr std::chrono::seconds kRefusedJoinRefill{60};

// The address the per-address limits count: an IPv6 address's /64
// ("2001:db8:1:2::/64"), an IPv4 address (mapped into IPv6 or not) itself.
std::string addressGroup(const std::string& address);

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
    // Brings every room in the store back, or none for a store that loads
    // rooms on their first join; throws std::exception when the address
    // cannot be had.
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
    // Rooms in memory.
    std::size_t roomCount() const;
    ServerMetrics& metrics() { return metrics_; }
    // The text of GET /metrics, and whether a client at `address` may read it.
    std::string metricsText();
    bool metricsAllowed(const std::string& address) const;
    // A connection that held much memory has closed: the allocator is
    // asked to give the free memory back to the system (at most once a
    // second, on the server's next round of upkeep).
    void giveMemoryBack() { trimWanted_ = true; }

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
    // asked of `nodes` before a join is refused; rooms can be handed to
    // this server (taken over from a server that stopped) and taken from
    // it (another server holds them now: their clients are told to come
    // again, and reach that one).
    void setNodeGroup(NodeGroup* nodes) { nodes_ = nodes; }
    void adopt(std::vector<RoomRecord> records);
    void drop(const std::string& code);
    // A room's store refused it a key: this server no longer holds it.
    // Only that room is let go (it has told its members): the server may
    // hold a newer one of the code by then.
    void lost(const std::string& code, const Room* which);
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
    // Once a second: memory back to the system when asked, idle rooms out
    // of memory, old rooms off the disk.
    void upkeep();
    // `grace`: how long a room must have had nobody in it; none: the
    // --unload-after time. Nothing is waited for: a sweep that finds a
    // room being read does nothing.
    void unloadIdleRooms(std::optional<std::chrono::steady_clock::duration> grace = std::nullopt);
    // At the limit of rooms in memory, every room nobody is in leaves
    // before its grace time is over, so that only rooms in use refuse new ones.
    void makeRoomInMemory();
    void removeOldRooms();
    void forgetOldCounts();
    RoomSettings roomSettings();
    // The room of `code` from the store, made and registered; nothing when
    // the store has none, or (`full`) when as many rooms as may be are in
    // memory.
    std::shared_ptr<Room> loadRoom(const std::string& code, bool& full);
    void shutdown();
    // Rooms finish their keys on the server's threads, not the store's.
    Room::Post roomPost();
    // Whether one more refused join is allowed for the address group;
    // `count`: it is one. `wait`: how long until the next, when none is.
    bool refusedJoinsLeft(const std::string& group, bool count, std::chrono::seconds& wait);
    // A room of this server, its hooks set.
    std::shared_ptr<Room> newRoom(RoomRecord record, bool restored);
    // Takes the room out of the registry, if it is in it (and is `only`,
    // when one is named), and lets its clients go to come again; `why`
    // ends the log line.
    void letGo(const std::string& code, const std::string& why, const Room* only = nullptr);
    // One try of place().
    Placement placeOnce(const online::ClientMessage& m, const std::shared_ptr<Peer>& peer);
    bool underHourlyLimit(std::map<std::string, std::pair<std::chrono::steady_clock::time_point, std::size_t>>& counts,
                          const std::string& address, std::size_t limit, bool count);

    Limits limits_;
    RoomStore& store_;
    NodeGroup* nodes_ = nullptr;
    std::string publicUrl_;
    std::optional<boost::asio::ssl::context> tls_, relayTls_;
    std::string webDir_;
    std::atomic<bool> stopping_{false};
    UpkeepOptions upkeep_;
    ServerMetrics metrics_;
    std::atomic<bool> trimWanted_{false};
    bool acceptFailing_ = false;  // accept lacks file descriptors (said once until it works again)
    int fileLimit_ = 0;           // the process's limit of file descriptors
    std::chrono::steady_clock::time_point lastRemoval_, lastPrune_;

    mutable std::mutex roomsMutex_;
    // Keyed by the SHA-256 of the code: finding a room compares no part of
    // the code a client sent with a real one.
    std::unordered_map<std::string, std::shared_ptr<Room>> rooms_;
    // Taken (before roomsMutex_) while a room comes from the store or
    // leaves memory or the disk, so that a room is never in memory twice
    // and the store's state for it is never that of another copy.
    std::mutex loadMutex_;

    std::mutex addressMutex_;
    std::map<std::string, std::size_t> connections_;
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, std::size_t>> created_;
    struct RefusedJoins {
        double left;  // refused joins the address may still have
        std::chrono::steady_clock::time_point since;
    };
    std::map<std::string, RefusedJoins> refused_;
    std::map<std::string, std::set<std::string>> refusedWhat_;  // what each address group was refused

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
    boost::asio::steady_timer acceptPause_, upkeepTimer_;
    // Last of all, so that they stop first: joins, the room list and the
    // ends of matches wait for the store here.
    boost::asio::thread_pool storeThreads_{2};
};

}  // namespace vorx::server
