#pragma once
// Where a room lives on when its server goes: the room's header (code, seed,
// whether it is listed, the hashes of its seats' tokens) and its log, every
// accepted key with its number and the seat it was typed for. The server
// writes through this interface and brings rooms back through it; one
// implementation keeps files in the data folder (one machine), another
// keeps them in the shared store (several machines, redis_room_store.h).
//
// `appendKey` is the promise the lockstep rests on: when it returns, the key
// is kept, so the server may send it to the clients. A key is appended with
// the next number, or not at all.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/replay_file.h"

namespace vorx::store {

inline constexpr int kSeats = 4;

struct RoomHeader {
    std::string code;
    std::uint32_t seed = 0;
    bool isPublic = false;
    std::string created;  // UTC, as replay files give it; may be empty
};

struct LoggedKey {
    int number = 0;    // 1-based, without a gap
    int seat = 0;      // 1..4, the seat the game asked
    std::string key;   // one key, as the keyboard gives it (replay_file.h)

    bool operator==(const LoggedKey&) const = default;
};

struct RoomLog {
    RoomHeader header;
    // The SHA-256 of each seat's token, hex; empty for a seat nobody took.
    std::array<std::string, kSeats> tokenHashes;
    bool finished = false;
    std::vector<LoggedKey> keys;
};

class RoomStore {
public:
    virtual ~RoomStore() = default;

    // A new room without a key. Throws StoreError when a room of that code
    // is already kept, or when it cannot be written.
    virtual void createRoom(const RoomHeader& header) = 0;
    // Keeps the key before it returns. Throws StoreError for a number that
    // is not the next one (a number already kept with the same seat and key
    // is taken as done: a retry after a lost reply), or when it cannot.
    virtual void appendKey(const std::string& code, const LoggedKey& key) = 0;
    virtual void setTokenHash(const std::string& code, int seat, const std::string& tokenHash) = 0;
    // The match has ended: the room is kept to be watched, not run again.
    virtual void finishRoom(const std::string& code) = 0;
    // The whole room, or nothing when no room of that code is kept.
    virtual std::optional<RoomLog> loadRoom(const std::string& code) = 0;
    // The codes of the rooms not finished, to be brought back.
    virtual std::vector<std::string> liveRooms() = 0;
};

// Whether `code` can be a room's code: 1..64 lowercase letters and digits.
// Codes from clients are checked with this before they reach a store, so
// that none can name another key of the store.
bool validRoomCode(std::string_view code);

// The log as a replay file's content: the seed and the keys, in order.
// Throws StoreError when the numbers have a gap (a log that lost a key
// must not be replayed as if it had not).
Replay replayOf(const RoomLog& log);

}  // namespace vorx::store
