// A room file as the server reads it back when it starts: the replay
// reader, then the room line of its header. Either the room comes back with
// a code, its listing and four seats of 64 hex digits or none, or the file
// is refused with one line (and the server leaves the room out).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/common/replay_file.h"
#include "server/file_room_store.h"

using namespace vorx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        Replay replay = parseReplay(text, "room.replay");
        server::RoomRecord room;
        server::FileRoomStore::readRoomLine(replay.room, room);
        if (room.code.size() != 16) __builtin_trap();
        for (const std::string& h : room.tokenHashes)
            if (!h.empty() && h.size() != 64) __builtin_trap();
        // What is read back writes the same line again.
        std::string again = server::FileRoomStore::roomLine(room);
        server::RoomRecord twice;
        server::FileRoomStore::readRoomLine(again, twice);
        if (twice.tokenHashes != room.tokenHashes || twice.listed != room.listed || twice.code != room.code)
            __builtin_trap();
    } catch (const ReplayError& e) {
        if (std::string(e.what()).find('\n') != std::string::npos) __builtin_trap();
    } catch (const server::StoreError& e) {
        if (std::string(e.what()).find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
