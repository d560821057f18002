// The real server's room file when the disk fills mid-match (the file's
// size limit of the process, as a full disk looks to a write): keys are not
// kept and not echoed meanwhile, the file stays a replay of the echoed
// keys, and once there is room again the match goes on, the file replays,
// and a restart brings the room back, also from a file torn mid-key.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "host/common/replay_file.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"
#include "raw_client.h"
#include "server_process.h"

namespace vorx::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The keys the room has echoed, as a welcome lists them.
std::vector<std::string> keysOf(const json& welcome) {
    std::vector<std::string> keys;
    for (const json& k : welcome["keys"]) keys.push_back(k[1]);
    return keys;
}

std::vector<std::string> notationOf(const KeyList& keys) {
    std::vector<std::string> out;
    for (const std::string& k : keys) out.push_back(k == "\b" ? "{Bksp}" : k);
    return out;
}

void limitFileSize(pid_t pid, rlim_t bytes) {
    rlimit now{};
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, nullptr, &now), 0);
    now.rlim_cur = bytes;
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &now, nullptr), 0);
}

TEST(DiskFull, TheRoomGoesOnAfterItsFileReplaysAndARestartBringsItBack) {
    ScratchDir dir;
    std::string room, token;
    std::vector<std::string> echoed;
    {
        ServerProcess server(dir.file("rooms"), dir.file("server.log"));
        ASSERT_FALSE(server.url().empty());
        RawClient owner(server.port());
        owner.send({{"type", "create"}, {"v", 1}, {"seed", 5}});
        auto w = owner.next("welcome");
        ASSERT_TRUE(w);
        room = (*w)["room"];
        token = (*w)["token"];
        const std::string file = dir.file("rooms/" + room + ".replay");
        // Into the first name's prompt, then a letter typed and taken back,
        // again and again: seat 1 is asked all along.
        auto play = [&](const std::string& key, std::chrono::milliseconds wait = 5s) {
            owner.send({{"type", "key"}, {"key", key}, {"at", echoed.size()}});
            auto k = owner.next("key", wait);
            if (k) echoed.push_back((*k)["key"]);
            return k.has_value();
        };
        ASSERT_TRUE(play("s"));
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(play(i % 2 ? "{Bksp}" : "a"));

        // Room for 9 bytes more: "a", "{Bksp}", "a", then a short write.
        const auto full = std::filesystem::file_size(file);
        limitFileSize(server.pid(), full + 9);
        std::size_t kept = 0;
        for (int i = 0; i < 6 && play(i % 2 ? "{Bksp}" : "a", 1500ms); ++i) ++kept;
        EXPECT_EQ(kept, 3u);
        ASSERT_EQ(echoed.size(), 8u);
        // Refused while the disk is full, and the file is the echoed keys.
        EXPECT_FALSE(play("{Bksp}", 500ms));
        EXPECT_EQ(notationOf(readReplayFile(file).keys), echoed);
        EXPECT_LE(std::filesystem::file_size(file), full + 9);

        // Room again: the same key at the same count is taken.
        limitFileSize(server.pid(), RLIM_INFINITY);
        RawClient back(server.port());
        back.send({{"type", "join"}, {"v", 1}, {"room", room}, {"seat", 1}, {"token", token}});
        auto again = back.next("welcome");
        ASSERT_TRUE(again) << server.log();
        EXPECT_EQ(keysOf(*again), echoed);
        for (const char* key : {"{Bksp}", "a", "{Bksp}"}) {
            back.send({{"type", "key"}, {"key", key}, {"at", echoed.size()}});
            auto k = back.next("key");
            ASSERT_TRUE(k) << key << server.log();
            EXPECT_EQ((*k)["n"], echoed.size() + 1);
            echoed.push_back((*k)["key"]);
        }
        EXPECT_EQ(notationOf(readReplayFile(file).keys), echoed);
        CommandResult replay = runCommand(shellQuoted(VORX_SCRIPT_PATH) + " --replay " + shellQuoted(file) +
                                          " --state " + shellQuoted(dir.file("replay.json")));
        EXPECT_EQ(replay.status, 0) << replay.out;
        EXPECT_NE(server.log().find("cannot keep a key"), std::string::npos) << server.log();
        server.kill9();

        // The machine stops in the middle of the next key's write.
        std::ofstream(file, std::ios::app) << "{Ent";
    }
    ServerProcess server(dir.file("rooms"), dir.file("server.log"));
    ASSERT_FALSE(server.url().empty());
    // The room is read on its first join, and its torn end mended then.
    RawClient back(server.port());
    back.send({{"type", "join"}, {"v", 1}, {"room", room}, {"seat", 1}, {"token", token}});
    auto w = back.next("welcome");
    ASSERT_TRUE(w) << server.log();
    EXPECT_NE(server.log().find("room " + room + ": its file ended in part of a key (4 bytes)"), std::string::npos)
        << server.log();
    EXPECT_EQ(server.log().find("cannot bring a room back"), std::string::npos) << server.log();
    EXPECT_EQ(keysOf(*w), echoed);
    back.send({{"type", "key"}, {"key", "a"}, {"at", echoed.size()}});
    auto k = back.next("key");
    ASSERT_TRUE(k) << server.log();
    EXPECT_EQ((*k)["n"], echoed.size() + 1);
    echoed.push_back("a");
    EXPECT_EQ(notationOf(readReplayFile(dir.file("rooms/" + room + ".replay")).keys), echoed);
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace vorx::test
