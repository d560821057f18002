#pragma once
// One room: its seats and their players, its watchers, its own game and its
// log of accepted keys. The room is the referee: a key counts only when it
// comes from the seat the game waits for (or from the creator, for a seat
// nobody holds or one the creator has taken over), pressed with the game
// where the server has it; it is numbered, kept in the store, sent to every
// member and only then played. Every call comes with the room's lock taken
// inside, so connections on any thread may call at once.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/client_message.h"
#include "server/peer.h"
#include "server/room_game.h"
#include "server/room_store.h"

namespace vorx::server {

class Room {
public:
    // A new room (kept in the store at once) or one brought back from the
    // store, its keys played again. Throws StoreError when it cannot be kept.
    Room(RoomRecord record, RoomStore& store, bool restored);

    const std::string& code() const { return record_.code; }

    // Takes a seat (or a place as a watcher) for the peer and sends it the
    // welcome. `creator` takes seat 1. Returns the refusal (and sends
    // nothing) when the seat cannot be had.
    std::optional<std::string> join(const std::shared_ptr<Peer>& peer, const ClientMessage& join, bool creator);
    void leave(const Peer* peer);
    void key(const Peer* peer, const std::string& key, std::uint64_t at);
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
    std::size_t members() const;
    // This server no longer serves the room: every member is told the
    // server is restarting and let go, so that it comes again and reaches
    // the server that serves it now.
    void evict();
    std::uint64_t keys() const;

private:
    struct Seat {
        std::string tokenHash;  // empty: nobody has taken it
        std::weak_ptr<Peer> player;
        const Peer* playerId = nullptr;  // the connection that holds it now
        bool takenOver = false;          // the creator types for the gone player
    };

    int seatOf(const Peer* peer) const;
    int typistOf(int asked) const;  // the seat whose connection types for `asked`
    bool connected(int seat) const;
    void refuse(const Peer* peer, int seat, std::uint64_t at, const std::string& reason);
    nlohmann::json presence() const;
    nlohmann::json welcome(const Peer& to, int seat, const std::string& token) const;
    void broadcast(const std::string& message) const;
    std::shared_ptr<Peer> peerOf(const Peer* peer) const;
    void sendPresence();
    void noteCheck();
    std::string name(int seat) const;
    void event(const std::string& what) const;

    mutable std::mutex mutex_;
    RoomRecord record_;
    RoomStore& store_;
    std::unique_ptr<RoomGame> game_;
    std::vector<std::pair<std::int8_t, std::string>> log_;  // seat and key of every accepted key
    std::array<Seat, kSeats + 1> seats_;                    // index 0 unused
    std::map<const Peer*, std::pair<int, std::weak_ptr<Peer>>> members_;
    std::deque<RoomGame::Check> checks_;  // the server's latest digests
    std::string lastPresence_;
};

}  // namespace vorx::server
