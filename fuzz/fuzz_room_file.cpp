// A room file as the server reads it back when it starts: the replay
// reader, then the room line of its header. Either the room comes back with
// a code, its listing and four seats of 64 hex digits or none, or the file
// is refused with one line (and the server leaves the room out). Then the
// whole load: a torn last key cut off (and nothing else), the seats found
// where the room line has them (so that writing new ones there reads back
// as those), and a key appended after the last whole one read back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/common/replay_file.h"
#include "server/file_room_store.h"

using namespace vorx;

namespace {

void loaded(const std::string& text) {
    server::RoomFile f;
    try {
        f = server::FileRoomStore::readRoomFile(text, "room.replay");
    } catch (const server::StoreError& e) {
        if (std::string(e.what()).find('\n') != std::string::npos) __builtin_trap();
        return;
    }
    if (f.length + f.cut != text.size() || f.cut > 16) __builtin_trap();
    const std::string kept = text.substr(0, f.length);
    // What is kept is the replay of the record's keys.
    Replay replay = parseReplay(kept, "kept.replay");
    if (std::vector<std::string>(replay.keys.begin(), replay.keys.end()) != f.room.keys) __builtin_trap();
    // New seats written where the file has them read back as those.
    if (f.seatsOffset < 0 || static_cast<std::size_t>(f.seatsOffset) >= kept.size()) __builtin_trap();
    server::RoomRecord seated = f.room;
    seated.tokenHashes = {std::string(64, 'e'), "", std::string(64, 'f'), ""};
    const std::string line = server::FileRoomStore::roomLine(seated);
    const std::string seats = line.substr(line.find(" 1=") + 1);
    std::string reseated = kept;
    reseated.replace(static_cast<std::size_t>(f.seatsOffset), seats.size(), seats);
    server::RoomFile again = server::FileRoomStore::readRoomFile(reseated, "seated.replay");
    if (again.room.tokenHashes != seated.tokenHashes || again.room.keys != f.room.keys || again.cut != 0)
        __builtin_trap();
    // A key appended as the store appends it follows the last whole key.
    std::string appended = kept;
    std::size_t lineLength = f.lineLength;
    appendReplayKey(appended, lineLength, "{Enter}");
    server::RoomFile more = server::FileRoomStore::readRoomFile(appended, "more.replay");
    if (more.room.keys.size() != f.room.keys.size() + 1 || more.room.keys.back() != "\r") __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        Replay replay = parseReplay(text, "room.replay");
        server::RoomRecord room;
        const ReplayHeaderLine* line = nullptr;
        for (const ReplayHeaderLine& h : replay.otherLines)
            if (h.name == "room" && !line) line = &h;
        if (!line) return 0;
        server::FileRoomStore::readRoomLine(line->value, room);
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
    loaded(std::string(text));
    return 0;
}
