#pragma once
// One room: its seats and their connections, its watchers, its own game
// and its log of accepted keys. The referee (referee.h) says who
// holds a seat and whose key counts; the room numbers each key it accepts,
// keeps it in the store, sends it to every member and only then plays it.
// Every call takes the room's lock, so connections on any thread may call
// at once.
//
// No thread waits while a key is being kept: the room asks its store and
// goes on, and finishes the key when the store answers. Keys that arrive
// meanwhile wait in the room, in order, and are judged once it is done, as
// they would have been had they come after it.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "online/messages.h"
#include "server/referee.h"
#include "server/peer.h"
#include "server/room_game.h"
#include "server/store/room_store.h"
#include "server/server_metrics.h"

namespace vorx::server {

// What the server asks of every room it holds.
struct RoomSettings {
    ServerMetrics* metrics = nullptr;  // none: nothing is counted
    // Far past the longest real match; a room at it refuses every key.
    std::size_t maxKeys = 100000;
    // The longest welcome a client reads: a room whose log would make a
    // longer one takes no more keys, and one brought back with such a log
    // (from an older file) refuses every join.
    std::size_t maxWelcomeBytes = online::kMaxServerFrameBytes;
};

// The one refusal of a join to a room that was let go meanwhile (from
// memory, or because another server holds it now): the server finds (or
// loads, or relays to) the room again and asks anew.
inline constexpr const char* kRoomRetired = "the room was let go from memory";

class Room : public std::enable_shared_from_this<Room> {
public:
    // Where the room finishes a key once its store has it (the server's
    // threads); empty: on whichever thread the store answers on.
    using Post = std::function<void(std::function<void()>)>;

    // A new room (kept in the store at once) or one brought back from the
    // store, its keys played again. Throws StoreError when it cannot be kept.
    // A room the server holds is held by a shared_ptr, so that a store's
    // late answer to a room let go meanwhile finds it gone.
    Room(RoomRecord record, RoomStore& store, bool restored, Post post = {}, RoomSettings settings = {});

    const std::string& code() const { return record_.code; }

    // For a room the server holds: `storePost` runs the store's calls that
    // are not keys (the end of a match) off the threads that serve
    // clients; `lost` is called once, on no lock, when the store says this
    // server no longer holds the room (another does, or the store lost it),
    // for the server to let it go. The room lets its members go itself
    // first, hook or none: the server may hold another room of that code
    // by then.
    void setStoreHooks(Post storePost, std::function<void()> lost);

    // Gives the peer a seat (or a place as a watcher) and sends it the
    // welcome. `creator` takes seat 1. Returns the refusal (and sends
    // nothing) when the seat cannot be had.
    std::optional<std::string> join(const std::shared_ptr<Peer>& peer, const online::ClientMessage& join, bool creator);
    void leave(const Peer* peer);
    // False when the key is refused at once; true when it is taken to be
    // kept (or waits behind the one being kept): the members are sent it
    // once it is kept, or its sender is told it could not be.
    bool key(const Peer* peer, const std::string& key, std::uint64_t at);
    void check(const Peer* peer, std::uint64_t n, const std::string& digest);
    void chat(const Peer* peer, const std::string& text);
    void takeover(const Peer* peer, int seat);
    void resync(const Peer* peer);

    struct Listing {
        std::string code;
        std::vector<std::string> names;  // of the seats taken
        int freeSeats = 0;
        std::uint64_t keys = 0;
    };
    // The room as the front page lists it; nothing when it is not listed or
    // no longer waits for players.
    std::optional<Listing> listing() const;
    // This server no longer serves the room: every member is told the
    // server is restarting and let go, so that it comes again and reaches
    // the server that serves it now; a join that found the room just
    // before is refused with kRoomRetired, so that no client stays in a
    // room nobody serves.
    void evict();
    std::uint64_t keys() const;
    // Its match has ended: it takes no more keys, and is only watched.
    bool over() const;
    // Lets the room go from memory when no member is in it, no key is
    // being kept, and it has been so for `grace` (a finished room: at
    // once). A room let go refuses every join with kRoomRetired; its file
    // holds all it had. True when it was let go now.
    bool retireIfIdle(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration grace);

private:
    struct Member {
        int seat = 0;  // 0: watching
        std::weak_ptr<Peer> peer;
    };
    // A key offered by a member.
    struct Offer {
        std::weak_ptr<Peer> peer;
        std::string key;
        std::uint64_t at = 0;
    };
    // A key the referee accepted, on its way to the store: whose it is and
    // for which seat.
    struct AcceptedKey {
        Offer offer;
        int seat = 0;   // the sender's
        int asked = 0;  // the seat the game asked, which the key is typed for
    };

    // Judges an offer; the key to write when it is accepted (the room is
    // then writing it), nothing when it is refused.
    std::optional<AcceptedKey> judge(const Offer& offer);
    // Hands the key to the store; keyWritten follows with the store's answer.
    void writeKey(AcceptedKey k);
    // The store took this long to answer a key asked of it at `askedAt`.
    void timeWrite(std::chrono::steady_clock::time_point askedAt) const;
    // The store's answer for the key being written (`error` empty: it is
    // kept): numbered, played and sent, or its sender told; then the next
    // offer waiting, if any.
    void keyWritten(const AcceptedKey& k, const std::string& error);
    void finish();
    // Its game failed: every member is told and let go, and no one joins.
    void closeFailed();

    int seatOf(const Peer* peer) const;
    void refuse(const Peer* peer, int seat, std::uint64_t at, const std::string& reason, ServerMetrics::Refusal why);
    online::ServerMessage presence() const;
    // The welcome's text; nothing when it would be longer than a client
    // may read (a room brought back from a file of more keys than a room
    // now takes), which is then never built.
    std::optional<std::string> welcome(const Peer& to, int seat, const std::string& token) const;
    bool sendWelcome(const std::shared_ptr<Peer>& to, int seat, const std::string& token) const;
    void appendToLog(int seat, const std::string& key);
    // The game has ended: only its log and names are kept.
    void gameEnded();
    void broadcast(const std::string& frame) const;
    std::shared_ptr<Peer> peerOf(const Peer* peer) const;
    void sendPresence();
    void noteCheck();
    std::string name(int seat) const;
    void event(const std::string& what) const;
    std::array<std::string, kSeats> seatHashes() const;
    void finishLater();

    mutable std::mutex mutex_;
    RoomRecord record_;
    RoomStore& store_;
    Post post_, storePost_;
    std::function<void()> lost_;
    bool writing_ = false;       // a key is with the store
    std::deque<Offer> offered_;  // keys that came meanwhile
    RoomSettings settings_;
    std::unique_ptr<RoomGame> game_;  // none once the game has ended
    bool ended_ = false;
    std::array<std::string, kSeats + 1> endNames_;  // the names the game had at its end
    std::chrono::steady_clock::time_point emptySince_ = std::chrono::steady_clock::now();
    bool retired_ = false;
    Referee referee_;
    // Every accepted key with the seat it was typed for, as the text a
    // welcome lists them in ([1,"s"],[1,"A"],...), and how many.
    std::string logText_;
    std::size_t logKeys_ = 0;
    std::array<const Peer*, online::kSeats + 1> holders_{};  // the connection on each seat now
    std::map<const Peer*, Member> members_;
    std::deque<RoomGame::Check> checks_;  // the server's latest digests
    std::string lastPresence_;
};

}  // namespace vorx::server
