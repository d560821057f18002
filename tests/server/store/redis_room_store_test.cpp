// Rooms kept in a real redis-server: the log takes each next key once and
// only from the room's owner, and reads back whole as a replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "host/common/replay_file.h"
#include "server/store/redis_room_store.h"
#include "server/store/store_keys.h"
#include "support/redis_server.h"

namespace vorx::store {
namespace {

using namespace std::chrono_literals;

const std::string kCode = "0123456789abcdef";

RedisAddress addressOf(const test::RedisServer& r) { return {"127.0.0.1", static_cast<std::uint16_t>(r.port())}; }

struct Node {
    Node(const test::RedisServer& r, const std::string& name, std::chrono::milliseconds lease = 5s,
         std::chrono::milliseconds keepFinished = 0ms)
        : redis(addressOf(r)), store(redis, {name, lease, keepFinished}) {}
    RedisConnection redis;
    RedisRoomStore store;
};

server::RoomRecord record(const std::string& code = kCode) {
    server::RoomRecord r;
    r.code = code;
    r.seed = 3141592;
    r.listed = true;
    r.created = "2026-12-21T10:00:00Z";
    return r;
}

// `n` new rooms in `store`, named `prefix` and their number.
std::vector<std::string> createRooms(RedisRoomStore& store, const std::string& prefix, int n) {
    std::vector<std::string> codes;
    for (int i = 0; i < n; ++i) {
        codes.push_back(prefix + std::to_string(i));
        store.create(record(codes.back()));
    }
    return codes;
}

template <class F>
std::string failure(F&& f) {
    try {
        f();
    } catch (const StoreError& e) {
        return e.what();
    }
    return "";
}

TEST(RedisRoomStore, KeepsTheRecordTheSeatsAndEveryKeyInOrder) {
    test::RedisServer redis;
    Node a(redis, "a");
    a.store.create(record());
    const std::vector<LoggedKey> keys = {{1, 1, "s"}, {2, 1, "\r"}, {3, 2, "{"}, {4, 2, std::string("\0H", 2)}};
    for (const LoggedKey& k : keys) a.store.appendKey(kCode, k.key, k.seat);
    std::array<std::string, kSeats> hashes;
    hashes[0] = std::string(64, 'a');
    hashes[2] = std::string(64, 'c');
    a.store.saveSeats(kCode, hashes);

    std::optional<StoredRoom> room = a.store.loadRoom(kCode);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->record.seed, 3141592u);
    EXPECT_TRUE(room->record.listed);
    EXPECT_EQ(room->record.created, "2026-12-21T10:00:00Z");
    EXPECT_EQ(room->record.tokenHashes, hashes);
    EXPECT_FALSE(room->finished);
    EXPECT_EQ(room->record.keys, (std::vector<std::string>{"s", "\r", "{", std::string("\0H", 2)}));
    EXPECT_EQ(room->seats, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(a.store.keysAfter(kCode, 0, 10), keys);
    EXPECT_EQ(a.store.liveRooms(), std::vector<std::string>{kCode});
    EXPECT_EQ(a.store.held(), std::vector<std::string>{kCode});

    // As a replay file: the seed and the keys, and it reads back the same.
    Replay replay = parseReplay(replayText(replayOf(room->record)), "room");
    EXPECT_EQ(replay.seed, 3141592u);
    EXPECT_EQ(std::vector<std::string>(replay.keys.begin(), replay.keys.end()), room->record.keys);

    EXPECT_EQ(a.store.loadRoom("fedcba9876543210"), std::nullopt);
    server::RoomRecord other = record();
    other.created = "2026-12-21T11:00:00Z";
    EXPECT_NE(failure([&] { a.store.create(other); }).find("already kept"), std::string::npos);
    EXPECT_THROW(a.store.appendKey(kCode, "x", 5), StoreError);
    EXPECT_THROW(a.store.appendKey("NOT-A-CODE", "x", 1), StoreError);
    EXPECT_THROW(a.store.appendKey("fedcba9876543210", "x", 1), NotOwnerError);
}

TEST(RedisRoomStore, TheLogTakesOnlyTheNextNumberAndASecondSendingOfTheLastOne) {
    // What the store's script makes of each number, whatever the node
    // thinks it should be (a resend after a lost reply, a node that lags).
    test::RedisServer redis;
    Node a(redis, "a");
    a.store.create(record());
    a.store.appendKey(kCode, "a", 1);
    a.store.appendKey(kCode, "b", 1);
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
        const std::string why = failure([&] { a.store.appendLogged(kCode, c.key); });
        if (*c.why == '\0') {
            EXPECT_EQ(why, "") << c.key.number << " " << c.key.key;
            continue;
        }
        EXPECT_NE(why.find(c.why), std::string::npos) << c.key.number << " " << c.key.key << ": " << why;
        // A node whose count is not the log's lets the room go, to read it
        // again from the log before it adds another key.
        EXPECT_FALSE(a.store.holds(kCode)) << c.key.number << " " << c.key.key;
        ASSERT_TRUE(a.store.takeRoom(kCode));
    }
    // And the next key the server sends follows the last one kept.
    a.store.appendKey(kCode, "d", 2);
    EXPECT_EQ(a.store.keysAfter(kCode, 0, 10),
              (std::vector<LoggedKey>{{1, 1, "a"}, {2, 1, "b"}, {3, 1, "c"}, {4, 2, "d"}}));
}

TEST(RedisRoomStore, OnlyTheHolderOfTheLeaseAddsKeys) {
    test::RedisServer redis;
    Node a(redis, "a", 200ms), b(redis, "b");
    a.store.create(record());
    a.store.appendKey(kCode, "x", 1);
    std::vector<std::string> problems;
    EXPECT_TRUE(b.store.loadAll(problems).empty());  // a holds it
    EXPECT_THROW(b.store.appendKey(kCode, "y", 1), NotOwnerError);

    // a stops renewing (it died, or it is cut off): once the lease has run
    // out, b takes the room and goes on from the log.
    std::this_thread::sleep_for(400ms);
    std::vector<server::RoomRecord> taken = b.store.loadAll(problems);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].keys, std::vector<std::string>{"x"});
    EXPECT_TRUE(problems.empty());
    b.store.appendKey(kCode, "y", 1);
    // a comes back, still thinking it holds the room: refused, and a knows
    // it no longer holds the room.
    EXPECT_THROW(a.store.appendKey(kCode, "z", 1), NotOwnerError);
    EXPECT_TRUE(a.store.held().empty());
    EXPECT_EQ(b.store.loadRoom(kCode)->record.keys, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(b.store.renewLeases().empty());
}

TEST(RedisRoomStore, ARestartedNodeTakesBackItsOwnRoomsAtOnce) {
    test::RedisServer redis;
    {
        Node a(redis, "a", 60s);
        a.store.create(record());
        a.store.appendKey(kCode, "s", 1);
    }
    // The same node name again, before the lease ran out: its own room.
    Node again(redis, "a", 60s);
    std::vector<std::string> problems;
    std::vector<server::RoomRecord> rooms = again.store.loadAll(problems);
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].keys, std::vector<std::string>{"s"});
    again.store.appendKey(kCode, "t", 1);
    EXPECT_EQ(again.store.loadRoom(kCode)->record.keys.size(), 2u);
}

TEST(RedisRoomStore, ALongLogReadsBackWholeAcrossPages) {
    test::RedisServer redis;
    Node a(redis, "a", 60s);
    a.store.create(record());
    std::vector<LoggedKey> keys;
    for (int n = 1; n <= 2500; ++n) keys.push_back({n, 1 + n % 4, std::string(1, static_cast<char>('a' + n % 26))});
    for (const LoggedKey& k : keys) a.store.appendKey(kCode, k.key, k.seat);
    std::optional<StoredRoom> room = a.store.loadRoom(kCode);
    ASSERT_EQ(room->record.keys.size(), 2500u);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(room->record.keys[i], keys[i].key) << i;
        ASSERT_EQ(room->seats[i], keys[i].seat) << i;
    }
    EXPECT_EQ(a.store.keysAfter(kCode, 2498, 10), (std::vector<LoggedKey>{keys[2498], keys[2499]}));
}

TEST(RedisRoomStore, KeysOfManyRoomsAtOnceOverSeveralConnectionsKeepEachRoomsOrder) {
    test::RedisServer redis;
    RedisConnection c(addressOf(redis));
    RedisRoomStore store(c, {"a", 60s, 0ms, 3});
    const std::vector<std::string> codes = createRooms(store, "room", 8);
    // Four rooms' servers at once, each typing into two rooms in turn.
    std::vector<std::thread> typists;
    for (int t = 0; t < 4; ++t)
        typists.emplace_back([&, t] {
            for (int n = 0; n < 50; ++n)
                for (int r : {t, t + 4}) store.appendKey(codes[static_cast<std::size_t>(r)], std::string(1, static_cast<char>('a' + n % 26)), 1 + r % 4);
        });
    for (std::thread& t : typists) t.join();
    for (int r = 0; r < 8; ++r) {
        std::vector<LoggedKey> keys = store.keysAfter(codes[static_cast<std::size_t>(r)], 0, 100);
        ASSERT_EQ(keys.size(), 50u) << r;
        for (int n = 0; n < 50; ++n)
            EXPECT_EQ(keys[static_cast<std::size_t>(n)], (LoggedKey{n + 1, 1 + r % 4, std::string(1, static_cast<char>('a' + n % 26))}))
                << r << " " << n;
    }
    // The connections were really several: the store's own and three for keys.
    const std::string clients = c.command({"CLIENT", "LIST"}).text;
    EXPECT_EQ(std::count(clients.begin(), clients.end(), '\n'), 4) << clients;
}

TEST(RedisRoomStore, KeysHandedOverWithoutWaitingAreEachAnsweredOnce) {
    test::RedisServer redis;
    RedisConnection c(addressOf(redis));
    RedisRoomStore store(c, {"a", 300ms, 0ms, 2});
    const std::vector<std::string> codes = createRooms(store, "late", 40);
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> answers;
    auto answer = [&](const std::string& code) {
        return [&, code](const std::string& error) {
            std::lock_guard lock(mutex);
            answers[code].push_back(error);
        };
    };
    // Every room's next key at once, from one thread that waits for none.
    for (int n = 1; n <= 3; ++n) {
        for (const std::string& code : codes) store.appendKeyThen(code, std::to_string(n), 2, answer(code));
        store.flush();
    }
    for (const std::string& code : codes) {
        EXPECT_EQ(answers[code], std::vector<std::string>(3, "")) << code;
        EXPECT_EQ(store.keysAfter(code, 0, 10), (std::vector<LoggedKey>{{1, 2, "1"}, {2, 2, "2"}, {3, 2, "3"}}));
    }
    // Refused before it is sent: answered at once.
    store.appendKeyThen("fedcba9876543210", "x", 1, answer("fedcba9876543210"));
    EXPECT_NE(answers["fedcba9876543210"].at(0).find("does not hold"), std::string::npos);
    // The lease ran out and another node took the room: the lane's answer
    // says so, and the room is no longer this node's.
    std::this_thread::sleep_for(500ms);
    Node b(redis, "b");
    ASSERT_TRUE(b.store.takeRoom(codes[0]));
    store.appendKeyThen(codes[0], "4", 1, answer(codes[0]));
    store.flush();
    EXPECT_EQ(answers[codes[0]].back(), "room " + codes[0] + ": this node no longer holds it");
    const std::vector<std::string> held = store.held();
    EXPECT_EQ(std::count(held.begin(), held.end(), codes[0]), 0);
}

TEST(RedisRoomStore, AFinishedRoomIsKeptToWatchButNotRunAgain) {
    test::RedisServer redis;
    Node forEver(redis, "a"), forAWhile(redis, "b", 5s, 60s);
    const std::string other = "00000000000000ff";
    forEver.store.create(record());
    forAWhile.store.create(record(other));
    forAWhile.store.appendKey(other, "k", 1);
    forEver.store.finishRoom(kCode);
    forAWhile.store.finishRoom(other);

    EXPECT_TRUE(forEver.store.liveRooms().empty());
    EXPECT_TRUE(forEver.store.held().empty());
    std::vector<std::string> problems;
    Node later(redis, "c");
    EXPECT_TRUE(later.store.loadAll(problems).empty());
    EXPECT_TRUE(later.store.loadRoom(kCode)->finished);
    EXPECT_EQ(later.redis.command({"PTTL", keys::meta(kCode)}).integer, -1);
    for (const std::string& key : {keys::meta(other), keys::log(other)}) {
        const long long ttl = later.redis.command({"PTTL", key}).integer;
        EXPECT_GT(ttl, 50000) << key;
        EXPECT_LE(ttl, 60000) << key;
    }
}

TEST(RedisRoomStore, RefusesAStoreWhoseRoomMakesNoSense) {
    test::RedisServer redis;
    Node a(redis, "a");
    a.store.create(record());
    a.store.appendKey(kCode, "a", 1);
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
        // The server starting on such a store names the room and goes on.
        std::vector<std::string> problems;
        Node b(redis, "a");
        EXPECT_TRUE(b.store.loadAll(problems).empty());
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.why), std::string::npos) << problems[0];
        // Put it back for the next case.
        a.redis.command({"RESTORE", c.damage[1], "0", before.text, "REPLACE"});
        ASSERT_EQ(failure([&] { a.store.loadRoom(kCode); }), "");
    }
}

}  // namespace
}  // namespace vorx::store
