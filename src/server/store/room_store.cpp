/*
 * Checks the form of room codes and turns a log into replay content, refusing a log whose numbers
 * do not run 1, 2, 3 and so on.
 */
#include "server/store/room_store.h"

#include "host/common/version.h"
#include "server/store/redis_address.h"

namespace vorx::store {

bool validRoomCode(std::string_view code) {
    if (code.empty() || code.size() > 64) return false;
    for (char c : code)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

Replay replayOf(const RoomLog& log) {
    Replay replay;
    replay.seed = log.header.seed;
    replay.created = log.header.created;
    replay.program = "vorx-server " + std::string(kVersion);
    int expected = 1;
    for (const LoggedKey& k : log.keys) {
        // Numbers 1, 2, 4 stop at 4, where 3 belongs; a repeated number stops here too.
        if (k.number != expected)
            throw StoreError("room " + log.header.code + ": the log has key " + std::to_string(k.number) +
                             " where key " + std::to_string(expected) + " belongs");
        replay.keys.push_back(k.key);
        ++expected;
    }
    return replay;
}

}  // namespace vorx::store
