#pragma once
// Where rooms are kept between runs of the server. A room is its code, its
// seed, whether it is listed, the SHA-256 of each seat's token and every
// key it accepted; the server brings every room back from its store when it
// starts. The server knows only this interface, so another kind of store
// can stand in for the files.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorx::server {

inline constexpr int kSeats = 4;

// When a store's writes reach the disk: each key before it is echoed, or
// within a second (a power cut may lose the last second's keys).
enum class SyncMode { EveryKey, Interval };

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

    // A store that brings rooms back one at a time, on their first join,
    // needs no room in memory until then: the server loads none at start,
    // and lets idle rooms go (the shared store's rooms belong to whichever
    // server holds their lock, so it says no).
    virtual bool loadsOnDemand() const { return false; }
    // The room with this code and all its keys; nothing when there is no
    // such room. Throws StoreError when it is there but cannot be read.
    virtual std::optional<RoomRecord> load(const std::string& /*code*/) { return std::nullopt; }
    // Whether a room of this code is kept (in memory or not).
    virtual bool has(const std::string& /*code*/) { return false; }
    // The server let the room go from memory: what the store holds open
    // for it may go too, until it is loaded again.
    virtual void release(const std::string& /*code*/) {}
    // How many rooms are kept; nothing when the store does not count them.
    virtual std::optional<std::size_t> roomsKept() { return std::nullopt; }
    // Removes every room not written to (nor loaded) for `age` for which
    // `inUse` says false; the codes removed.
    virtual std::vector<std::string> removeUntouched(std::chrono::system_clock::duration /*age*/,
                                                     const std::function<bool(const std::string&)>& /*inUse*/) {
        return {};
    }
};

}  // namespace vorx::server
