// Rooms kept in a real redis-server: the log takes each next key once and
// only from the room's owner, and reads back whole as a replay.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/common/replay_file.h"
#include "server/store/redis_room_store.h"
#include "server/store/room_directory.h"
#include "server/store/store_keys.h"
#include "support/redis_server.h"

namespace vorx::store {
namespace {

using namespace std::chrono_literals;

const std::string kCode = "0123456789abcdef";

struct Node {
    Node(const test::RedisServer& r, const std::string& name)
        : redis({"127.0.0.1", static_cast<std::uint16_t>(r.port())}), directory(redis, name), store(redis, name) {}
    RedisConnection redis;
    RoomDirectory directory;
    RedisRoomStore store;
};

RoomHeader header(const std::string& code = kCode) { return {code, 3141592, true, "2026-12-21T10:00:00Z"}; }

template <class F>
std::string failure(F&& f) {
    try {
        f();
    } catch (const StoreError& e) {
        return e.what();
    }
    return "";
}

TEST(RedisRoomStore, KeepsTheHeaderTheSeatsAndEveryKeyInOrder) {
    test::RedisServer redis;
    Node a(redis, "a");
    a.store.createRoom(header());
    ASSERT_TRUE(a.directory.claim(kCode, 5s));
    const std::vector<LoggedKey> keys = {{1, 1, "s"}, {2, 1, "\r"}, {3, 2, "{"}, {4, 2, std::string("\0H", 2)}};
    for (const LoggedKey& k : keys) a.store.appendKey(kCode, k);
    const std::string hash(64, 'c');
    a.store.setTokenHash(kCode, 2, hash);

    std::optional<RoomLog> log = a.store.loadRoom(kCode);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->header.seed, 3141592u);
    EXPECT_TRUE(log->header.isPublic);
    EXPECT_EQ(log->header.created, "2026-12-21T10:00:00Z");
    EXPECT_EQ(log->tokenHashes[1], hash);
    EXPECT_EQ(log->tokenHashes[0], "");
    EXPECT_FALSE(log->finished);
    EXPECT_EQ(log->keys, keys);
    EXPECT_EQ(a.store.liveRooms(), std::vector<std::string>{kCode});

    // As a replay file: the seed and the keys, and it reads back the same.
    Replay replay = parseReplay(replayText(replayOf(*log)), "room");
    EXPECT_EQ(replay.seed, 3141592u);
    EXPECT_EQ(std::vector<std::string>(replay.keys.begin(), replay.keys.end()),
              (std::vector<std::string>{"s", "\r", "{", std::string("\0H", 2)}));

    EXPECT_EQ(a.store.loadRoom("fedcba9876543210"), std::nullopt);
    EXPECT_NE(failure([&] { a.store.createRoom({kCode, 1, false, "2026-12-21T11:00:00Z"}); }).find("already kept"),
              std::string::npos);
    // The same creation sent again (a reply lost on the way) is no failure.
    EXPECT_EQ(failure([&] { a.store.createRoom(header()); }), "");
}

TEST(RedisRoomStore, TakesOnlyTheNextNumberAndASecondSendingOfTheLastOne) {
    test::RedisServer redis;
    Node a(redis, "a");
    a.store.createRoom(header());
    ASSERT_TRUE(a.directory.claim(kCode, 5s));
    a.store.appendKey(kCode, {1, 1, "a"});
    a.store.appendKey(kCode, {2, 1, "b"});
    struct Case {
        LoggedKey key;
        const char* why;  // "" when it is taken
    };
    const Case cases[] = {
        {{2, 1, "b"}, ""},  // the last key again: already there, nothing added
        {{2, 1, "c"}, "already holds another key"},
        {{2, 3, "b"}, "already holds another key"},
        {{1, 1, "a"}, "holds keys up to 2"},
        {{4, 1, "d"}, "holds keys up to 2"},
        {{3, 1, "c"}, ""},
    };
    for (const Case& c : cases) {
        const std::string why = failure([&] { a.store.appendKey(kCode, c.key); });
        if (*c.why == '\0')
            EXPECT_EQ(why, "") << c.key.number << " " << c.key.key;
        else
            EXPECT_NE(why.find(c.why), std::string::npos) << c.key.number << " " << c.key.key << ": " << why;
    }
    EXPECT_EQ(a.store.loadRoom(kCode)->keys, (std::vector<LoggedKey>{{1, 1, "a"}, {2, 1, "b"}, {3, 1, "c"}}));
    EXPECT_THROW(a.store.appendKey(kCode, {4, 5, "d"}), StoreError);
    EXPECT_THROW(a.store.appendKey("NOT-A-CODE", {1, 1, "d"}), StoreError);
}

TEST(RedisRoomStore, OnlyTheOwnerOfTheLeaseAddsKeys) {
    test::RedisServer redis;
    Node a(redis, "a"), b(redis, "b");
    a.store.createRoom(header());
    EXPECT_THROW(a.store.appendKey(kCode, {1, 1, "x"}), NotOwnerError);  // nobody holds it yet
    ASSERT_TRUE(a.directory.claim(kCode, 200ms));
    a.store.appendKey(kCode, {1, 1, "x"});
    EXPECT_FALSE(b.directory.claim(kCode, 5s));
    EXPECT_THROW(b.store.appendKey(kCode, {2, 1, "y"}), NotOwnerError);

    // a stops renewing (it died, or it is cut off): once the lease has run
    // out, b takes the room and goes on from the log.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(a.directory.orphans(), std::vector<std::string>{kCode});
    ASSERT_TRUE(b.directory.claim(kCode, 5s));
    EXPECT_EQ(b.directory.owner(kCode), "b");
    b.store.appendKey(kCode, {2, 1, "y"});
    // a comes back, still thinking it holds the room: refused.
    EXPECT_THROW(a.store.appendKey(kCode, {2, 1, "z"}), NotOwnerError);
    EXPECT_EQ(a.directory.renew({{kCode, 1}}, 5s), std::vector<std::string>{kCode});
    EXPECT_EQ(b.store.loadRoom(kCode)->keys, (std::vector<LoggedKey>{{1, 1, "x"}, {2, 1, "y"}}));
}

TEST(RedisRoomStore, ALongLogReadsBackWholeAcrossPages) {
    test::RedisServer redis;
    Node a(redis, "a");
    a.store.createRoom(header());
    ASSERT_TRUE(a.directory.claim(kCode, 30s));
    std::vector<LoggedKey> keys;
    for (int n = 1; n <= 2500; ++n) keys.push_back({n, 1 + n % 4, std::string(1, static_cast<char>('a' + n % 26))});
    for (const LoggedKey& k : keys) a.store.appendKey(kCode, k);
    EXPECT_EQ(a.store.loadRoom(kCode)->keys, keys);
    std::vector<LoggedKey> tail = a.store.keysAfter(kCode, 2498, 10);
    EXPECT_EQ(tail, (std::vector<LoggedKey>{keys[2498], keys[2499]}));
}

TEST(RedisRoomStore, AFinishedRoomIsKeptToWatchButNotRunAgain) {
    test::RedisServer redis;
    RedisConnection c({"127.0.0.1", static_cast<std::uint16_t>(redis.port())});
    RoomDirectory directory(c, "a");
    RedisRoomStore forEver(c, "a"), forAWhile(c, "a", 60s);
    const std::string other = "00000000000000ff";
    forEver.createRoom(header());
    forAWhile.createRoom(header(other));
    directory.listPublic(kCode, "{}");
    directory.listPublic(other, "{}");
    forEver.finishRoom(kCode);
    forAWhile.finishRoom(other);

    EXPECT_TRUE(forEver.liveRooms().empty());
    EXPECT_TRUE(directory.publicRooms().empty());
    EXPECT_TRUE(directory.orphans().empty());
    EXPECT_TRUE(forEver.loadRoom(kCode)->finished);
    EXPECT_EQ(c.command({"PTTL", keys::meta(kCode)}).integer, -1);
    const long long ttl = c.command({"PTTL", keys::meta(other)}).integer;
    EXPECT_GT(ttl, 50000);
    EXPECT_LE(ttl, 60000);
}

TEST(RedisRoomStore, RefusesAStoreWhoseRoomMakesNoSense) {
    test::RedisServer redis;
    Node a(redis, "a");
    a.store.createRoom(header());
    ASSERT_TRUE(a.directory.claim(kCode, 5s));
    a.store.appendKey(kCode, {1, 1, "a"});
    struct Case {
        RedisCommand damage;
        const char* why;
    };
    const Case cases[] = {
        {{"HSET", keys::meta(kCode), "seed", "4294967296"}, "its seed"},
        {{"HSET", keys::meta(kCode), "seed", "-1"}, "its seed"},
        {{"HSET", keys::meta(kCode), "public", "yes"}, "its public"},
        {{"HSET", keys::meta(kCode), "token3", "abc"}, "its token3"},
        {{"HDEL", keys::meta(kCode), "seed"}, "no seed"},
        {{"XADD", keys::log(kCode), "0-3", "seat", "1", "key", "c"}, "key 3 where key 2 belongs"},
        {{"XADD", keys::log(kCode), "0-2", "seat", "9", "key", "c"}, "the seat"},
        {{"XADD", keys::log(kCode), "0-2", "who", "1", "key", "c"}, "the fields"},
    };
    for (const Case& c : cases) {
        RedisReply before = a.redis.command({"DUMP", c.damage[1]});
        ASSERT_FALSE(a.redis.command(c.damage).isError()) << c.damage[0];
        const std::string why = failure([&] { a.store.loadRoom(kCode); });
        EXPECT_NE(why.find(c.why), std::string::npos) << c.damage[0] << " " << c.damage[2] << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos);
        // Put it back for the next case.
        a.redis.command({"RESTORE", c.damage[1], "0", before.text, "REPLACE"});
        ASSERT_EQ(failure([&] { a.store.loadRoom(kCode); }), "");
    }
}

}  // namespace
}  // namespace vorx::store
