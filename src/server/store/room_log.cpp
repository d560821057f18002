/*
 * Checks the form of room codes and turns a room's record into replay content, keeping its keys in
 * their order.
 */
#include "server/store/room_log.h"

#include "host/common/version.h"

namespace vorx::store {

bool validRoomCode(std::string_view code) {
    // An empty code fails, as does one of 65 characters.
    if (code.empty() || code.size() > 64) return false;
    for (char c : code)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

Replay replayOf(const server::RoomRecord& room) {
    Replay replay;
    replay.seed = room.seed;
    replay.created = room.created;
    replay.program = "vorx-server " + std::string(kVersion);
    replay.keys = KeyList(room.keys.begin(), room.keys.end());
    return replay;
}

}  // namespace vorx::store
