// Rooms kept as replay files: what a new room's file holds, keys appended
// one at a time in the replay's short lines, seats written in place, and
// every room read back, a spoilt file left out with a line about it.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/keys.h"
#include "host/common/replay_file.h"
#include "server/file_room_store.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace vorx::server {
namespace {

// A listed room as its creator leaves it: only seat 1 is taken, with a hash of 64 characters, the
// width the room line gives each seat. The other three hashes stay empty, which stands for free
// seats.
RoomRecord aRoom(const std::string& code) {
    RoomRecord r;
    r.code = code;
    r.seed = 777;
    r.listed = true;
    r.created = "2026-12-21T10:00:00Z";
    r.tokenHashes[0] = std::string(64, 'a');
    return r;
}

TEST(FileRoomStore, TheFileIsAReplayAtEveryKeyAndReadsBackWhole) {
    test::ScratchDir dir;
    // The test makes neither of these two folder levels itself, so create() can only succeed if
    // the store makes them.
    FileRoomStore store(dir.file("rooms/deeper"));
    RoomRecord room = aRoom("0123456789abcdef");
    store.create(room);
    const std::string path = store.pathOf(room.code);
    Replay empty = readReplayFile(path);
    EXPECT_EQ(empty.seed, 777u);
    EXPECT_TRUE(empty.keys.empty());

    // Enough keys to need several lines, with named keys among them.
    std::vector<std::string> keys;
    // Every third key is the named Down key and the rest are letters: Down, b, c, Down, e, f and
    // so on. Reading the file back after each append shows that it is a whole replay at every
    // step, not only once the store is done.
    for (int i = 0; i < 60; ++i) {
        keys.push_back(i % 3 == 0 ? std::string(extendedKey(scan::Down)) : std::string(1, static_cast<char>('a' + i % 26)));
        store.appendKey(room.code, keys.back(), 1);
        Replay now = readReplayFile(path);
        ASSERT_EQ(now.keys.size(), keys.size());
        EXPECT_EQ(now.keys[now.keys.size() - 1], keys.back());
    }
    // Seat 3 stays free between taken ones, so a hash that slipped to a neighbouring seat would
    // show. Saving seats once 60 keys are in the file, then appending one more, checks that
    // rewriting the room line neither damages the keys nor misplaces the next append.
    std::array<std::string, kSeats> seats{std::string(64, 'a'), std::string(64, 'b'), "", std::string(64, 'c')};
    store.saveSeats(room.code, seats);
    store.appendKey(room.code, "\r", 1);
    keys.push_back("\r");

    std::string text = test::readWholeFile(path);
    // Starts just past the five characters of "keys\n". The last line may lack its newline, as
    // later keys can still join it, so it is measured up to the end of the text.
    for (std::size_t start = text.find("keys\n") + 5; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        EXPECT_LE(end - start, kReplayLineLength);
        start = end + 1;
    }

    // A second store on the same folder has only the files to go by, as after a restart of the
    // server.
    FileRoomStore again(dir.file("rooms/deeper"));
    std::vector<std::string> problems;
    std::vector<RoomRecord> back = again.loadAll(problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].code, room.code);
    EXPECT_EQ(back[0].seed, 777u);
    EXPECT_TRUE(back[0].listed);
    EXPECT_EQ(back[0].tokenHashes, seats);
    EXPECT_EQ(back[0].keys, keys);
    // A store that read the file back appends where it left off.
    again.appendKey(room.code, "z", 1);
    // 60 keys from the loop, the Enter and this "z" make 62.
    EXPECT_EQ(readReplayFile(path).keys.size(), keys.size() + 1);
}

TEST(FileRoomStore, ASpoiltFileIsLeftOutAndNamed) {
    test::ScratchDir dir;
    FileRoomStore store(dir.path().string());
    store.create(aRoom("00000000000000aa"));
    dir.write("00000000000000bb.replay", "VORX replay 1\nseed 1\nkeys\nab\n");  // no room line
    dir.write("00000000000000cc.replay", "not a replay\n");
    // Well formed in itself, but the room line says ...ee while the file is named ...dd: the two
    // codes have to agree.
    dir.write("00000000000000dd.replay", "VORX replay 1\nseed 1\nroom 00000000000000ee listed 1=" + std::string(64, '-') +
                                             " 2=" + std::string(64, '-') + " 3=" + std::string(64, '-') + " 4=" +
                                             std::string(64, '-') + "\nkeys\n");  // another room's line
    dir.write("notes.txt", "not a room");
    std::vector<std::string> problems;
    std::vector<RoomRecord> back = FileRoomStore(dir.path().string()).loadAll(problems);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].code, "00000000000000aa");
    // The bb, cc and dd files give one problem each; notes.txt is passed over without one, as it
    // is no .replay file.
    ASSERT_EQ(problems.size(), 3u);
    for (const std::string& p : problems) EXPECT_EQ(p.find('\n'), std::string::npos) << p;
}

TEST(FileRoomStore, TheRoomLineIsReadStrictly) {
    // 64 dashes mark a free seat in the file and are read back as an empty hash.
    const std::string free(64, '-'), hash(64, 'f');
    RoomRecord r;
    FileRoomStore::readRoomLine("0123456789abcdef unlisted 1=" + hash + " 2=" + free + " 3=" + free + " 4=" + hash, r);
    EXPECT_FALSE(r.listed);
    EXPECT_EQ(r.tokenHashes, (std::array<std::string, kSeats>{hash, "", "", hash}));
    // Each line breaks the form in its own way: nothing at all, seats missing, capitals in the
    // code, a word other than listed or unlisted, seats out of order, a hash of 63 characters, a
    // fifth seat.
    const std::string refused[] = {
        "",
        "0123456789abcdef listed 1=" + hash,
        "0123456789ABCDEF listed 1=" + hash + " 2=" + free + " 3=" + free + " 4=" + free,
        "0123456789abcdef maybe 1=" + hash + " 2=" + free + " 3=" + free + " 4=" + free,
        "0123456789abcdef listed 2=" + hash + " 1=" + free + " 3=" + free + " 4=" + free,
        "0123456789abcdef listed 1=" + hash.substr(1) + " 2=" + free + " 3=" + free + " 4=" + free,
        "0123456789abcdef listed 1=" + hash + " 2=" + free + " 3=" + free + " 4=" + free + " 5=" + free,
    };
    for (const std::string& line : refused) EXPECT_THROW(FileRoomStore::readRoomLine(line, r), StoreError) << line;
}

}  // namespace
}  // namespace vorx::server
