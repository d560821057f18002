#pragma once
// A room as the shared store keeps it: the server's record of the room
// (room_store.h) and, for each key of its log, the seat it was typed for.

#include <string>
#include <string_view>
#include <vector>

#include "host/common/replay_file.h"
#include "server/store/room_store.h"

namespace vorx::store {

using server::kSeats;

struct LoggedKey {
    int number = 0;   // 1-based, without a gap
    int seat = 0;     // 1..4, the seat the game asked
    std::string key;  // one key, as the keyboard gives it (replay_file.h)

    bool operator==(const LoggedKey&) const = default;
};

struct StoredRoom {
    server::RoomRecord record;  // with every key of the log, in order
    std::vector<int> seats;     // the seat of each key
    bool finished = false;
};

// Whether `code` can be a room's code: 1..64 lowercase letters and digits.
// Codes are checked with this before they name a key of the store, so that
// none can name another key.
bool validRoomCode(std::string_view code);

// The room as a replay file's content: the seed and the keys, in order.
Replay replayOf(const server::RoomRecord& room);

}  // namespace vorx::store
