#include "server/store/room_export.h"

#include <optional>

#include "host/common/input_error.h"
#include "host/common/input_file.h"
#include "host/common/output_file.h"
#include "host/common/replay_recorder.h"
#include "server/store/redis_connection.h"
#include "server/store/redis_room_store.h"
#include "server/store/room_log.h"

namespace vorx::store {

std::size_t exportRoom(const RedisAddress& address, const std::string& code, const std::string& option,
                       const std::string& path, bool force) {
    // The same refusals as the runner's --record, and the folder tried at
    // once, so that a wrong name costs nothing and loses no file.
    checkRecordTarget(option, path, force, {});
    if (std::optional<std::string> problem = outputProblem(path)) throw InputError(option, shownPath(path) + ": " + *problem);

    RedisConnection redis(address);
    // Only read: the reader claims no room and adds no key.
    RedisRoomStore reader(redis, {"export"});
    std::optional<StoredRoom> room = reader.loadRoom(code);
    if (!room) throw StoreError("room " + code + " is not in the store at " + address.url());
    if (room->record.keys.empty())
        throw StoreError("room " + code + " has no key yet: a replay of it would hold only its seed");
    // With keys to start with, the recorder puts the whole file in place at
    // once (over an existing one in one step), and hands it to the system.
    ReplayRecorder recorder(path, replayOf(room->record));
    return room->record.keys.size();
}

}  // namespace vorx::store
