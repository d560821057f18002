#pragma once
// Where rooms are kept between runs of the server. A room is its code, its
// seed, whether it is listed, the SHA-256 of each seat's token and every
// key it accepted; the server brings every room back from its store when it
// starts. The server knows only this interface, so another kind of store
// can stand in for the files.

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorx::server {

inline constexpr int kSeats = 4;

// A store that cannot keep what it was given. The message is one line.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RoomRecord {
    std::string code;
    std::uint32_t seed = 0;
    bool listed = false;  // shown on the front page while it waits for players
    std::string created;  // UTC, as replay files give it
    // The SHA-256 (64 hex digits) of the token of seats 1..4; empty: free.
    std::array<std::string, kSeats> tokenHashes;
    std::vector<std::string> keys;  // every accepted key, in order
};

class RoomStore {
public:
    virtual ~RoomStore() = default;
    // Keeps a new room (with no keys yet).
    virtual void create(const RoomRecord& room) = 0;
    // Keeps one more accepted key of a room, typed for `seat` (the seat
    // the game asked, 1..4); once it returns, the key survives the server
    // being killed.
    virtual void appendKey(const std::string& code, const std::string& key, int seat) = 0;
    // The same, without waiting: `kept` is called once with "" when the key
    // is kept, or with one line saying why it could not be. It may be
    // called on another thread, or before this returns (as here, for a
    // store whose writes are quick: the file's).
    virtual void appendKeyThen(const std::string& code, const std::string& key, int seat,
                               std::function<void(const std::string& error)> kept) {
        std::string error;
        try {
            appendKey(code, key, seat);
        } catch (const StoreError& e) {
            error = e.what();
        }
        kept(error);
    }
    // The room's match has ended: no key will be added. A store shared by
    // several servers keeps the room to be watched but no longer as one to
    // serve; the files need nothing.
    virtual void finish(const std::string& /*code*/) {}
    // Whether this server may still add to the room: a store shared by
    // several servers says no once another holds it (or the store lost
    // it); a store of its own always may.
    virtual bool holds(const std::string& /*code*/) { return true; }
    // Keeps the seats' token hashes of a room.
    virtual void saveSeats(const std::string& code, const std::array<std::string, kSeats>& tokenHashes) = 0;
    // Every room kept, each with its keys. A room that cannot be read is
    // left out, with one line about it in `problems`.
    virtual std::vector<RoomRecord> loadAll(std::vector<std::string>& problems) = 0;
};

}  // namespace vorx::server
