// Who holds which room among nodes sharing a real redis-server: leases that
// run out, renewals only by the holder, and the listings every node sees.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/store/redis_room_store.h"
#include "server/store/room_directory.h"
#include "support/redis_server.h"

namespace vorx::store {
namespace {

using namespace std::chrono_literals;

// One simulated node with a connection of its own, so two of them in a test can learn about each
// other only through the shared redis-server. The connection is declared first because members are
// built in declaration order and the directory and the store are both constructed from it.
struct Node {
    Node(const test::RedisServer& r, const std::string& name)
        : redis({"127.0.0.1", static_cast<std::uint16_t>(r.port())}), directory(redis, name), store(redis, {name}) {}
    RedisConnection redis;
    RoomDirectory directory;
    RedisRoomStore store;
};

server::RoomRecord record(const std::string& code) {
    server::RoomRecord r;
    r.code = code;
    r.seed = 1;
    return r;
}

TEST(RoomDirectory, ALeaseIsHeldByOneNodeAndRenewedOnlyByIt) {
    test::RedisServer redis;
    Node a(redis, "a"), b(redis, "b");
    const std::string room = "aaaa";
    a.store.create(record(room));  // which claims it
    EXPECT_TRUE(a.directory.claim(room, 5s));  // again: still a's
    EXPECT_FALSE(b.directory.claim(room, 5s));
    EXPECT_EQ(b.directory.owner(room), "a");
    // renew() takes each room with the number of keys the caller knows of, here 0 because none was
    // logged, and gives back the rooms it could not renew. An empty list therefore means success,
    // and b gets the room back in its list because a holds it.
    EXPECT_EQ(a.directory.renew({{room, 0}}, 5s), std::vector<std::string>{});
    EXPECT_EQ(b.directory.renew({{room, 0}}, 5s), std::vector<std::string>{room});
    b.directory.release(room);  // not b's to let go
    EXPECT_EQ(a.directory.owner(room), "a");
    a.directory.release(room);
    EXPECT_EQ(a.directory.owner(room), std::nullopt);
    // The release frees the room at once: b gets it without waiting for the rest of a's 5 seconds.
    EXPECT_TRUE(b.directory.claim(room, 5s));
}

TEST(RoomDirectory, ALapsedLeaseIsRenewedOnlyIfNothingHappenedMeanwhile) {
    // a's renewal came late (the store was away, or a was slow). Whether it
    // may carry on depends on what became of the room in between.
    struct Case {
        const char* what;
        bool bTakesAKey;
        bool finished;
        bool aKeepsIt;
    };
    const Case cases[] = {
        {"nobody took it", false, false, true},
        {"b held it and added a key", true, false, false},
        {"the match ended", false, true, false},
    };
    for (const Case& c : cases) {
        test::RedisServer redis;
        Node a(redis, "a"), b(redis, "b");
        const std::string room = "bbbb";
        a.store.create(record(room));
        // Claiming a room it already holds replaces the lease time, so the lease that create()
        // took now runs out after 100ms, well within the sleep below.
        ASSERT_TRUE(a.directory.claim(room, 100ms));
        a.store.appendKey(room, "s", 1);
        std::this_thread::sleep_for(250ms);
        if (c.bTakesAKey) {
            std::vector<std::string> problems;
            // b reads the room's log before claiming it and writing to it, and the one room must
            // load.
            ASSERT_EQ(b.store.loadAll(problems).size(), 1u);
            ASSERT_TRUE(b.directory.claim(room, 100ms));
            b.store.appendKey(room, "t", 1);
            // b's lease has to lapse too. When a renews, nobody holds the room, so only the log
            // can tell that it moved on: it has 2 keys where a knows of 1.
            std::this_thread::sleep_for(250ms);
        }
        // The log still has the 1 key that a reports, so here the refusal can come only from the
        // match being over.
        if (c.finished) a.store.finishRoom(room);
        const bool kept = a.directory.renew({{room, 1}}, 5s).empty();
        EXPECT_EQ(kept, c.aKeepsIt) << c.what;
        // Comparing optionals makes "nobody" and "another node" both count as not a's.
        EXPECT_EQ(a.directory.owner(room) == std::optional<std::string>("a"), c.aKeepsIt) << c.what;
    }
}

TEST(RoomDirectory, OrphansAreTheLiveRoomsThatNobodyHolds) {
    test::RedisServer redis;
    Node a(redis, "a");
    // create() leaves each room leased to a. r1 is not touched again and must still be held after
    // the sleep, which keeps it out of the orphans; r4 is left out because it is finished.
    for (const char* room : {"r1", "r2", "r3", "r4"}) a.store.create(record(room));
    ASSERT_TRUE(a.directory.claim("r2", 100ms));
    a.directory.release("r3");
    a.store.finishRoom("r4");
    std::this_thread::sleep_for(250ms);
    std::vector<std::string> orphans = a.directory.orphans();
    // The test does not rely on the order in which the orphans come back.
    std::sort(orphans.begin(), orphans.end());
    EXPECT_EQ(orphans, (std::vector<std::string>{"r2", "r3"}));
}

TEST(RoomDirectory, NodesFindEachOtherAndEveryNodeListsThePublicRooms) {
    test::RedisServer redis;
    Node a(redis, "node-a"), b(redis, "node-b");
    a.directory.announce("http://127.0.0.1:9001", 5s);
    b.directory.announce("http://127.0.0.1:9002", 100ms);
    EXPECT_EQ(b.directory.nodeUrl("node-a"), "http://127.0.0.1:9001");
    EXPECT_EQ(a.directory.nodeUrl("node-b"), "http://127.0.0.1:9002");
    EXPECT_EQ(a.directory.nodeUrl("node-c"), std::nullopt);
    // A name that the constructor would refuse is simply unknown when looked up; it does not
    // throw.
    EXPECT_EQ(a.directory.nodeUrl("no such:name"), std::nullopt);
    std::this_thread::sleep_for(250ms);  // b stopped announcing itself
    EXPECT_EQ(a.directory.nodeUrl("node-b"), std::nullopt);
    a.directory.withdraw();
    EXPECT_EQ(b.directory.nodeUrl("node-a"), std::nullopt);

    // These rooms were never created or claimed: a public listing stands apart from the leases,
    // and its text comes back as it was given.
    a.directory.listPublic("r1", R"({"seats":1})");
    b.directory.listPublic("r2", R"({"seats":2})");
    a.directory.listPublic("r1", R"({"seats":3})");  // an update, not a second entry
    for (RoomDirectory* d : {&a.directory, &b.directory}) {
        std::vector<PublicRoom> rooms = d->publicRooms();
        std::sort(rooms.begin(), rooms.end(), [](auto& x, auto& y) { return x.code < y.code; });
        ASSERT_EQ(rooms.size(), 2u);
        EXPECT_EQ(rooms[0].code, "r1");
        EXPECT_EQ(rooms[0].listing, R"({"seats":3})");
        EXPECT_EQ(rooms[1].listing, R"({"seats":2})");
    }
    // Unlike a lease, a listing is not tied to the node that made it: a listed r1 and b may remove
    // it.
    b.directory.unlistPublic("r1");
    EXPECT_EQ(a.directory.publicRooms().size(), 1u);
}

TEST(RoomDirectory, RefusesABadNodeName) {
    test::RedisServer redis;
    RedisConnection c({"127.0.0.1", static_cast<std::uint16_t>(redis.port())});
    // The length limit is tested from both sides: 65 characters are refused here and 64 are
    // accepted below, as are letters, digits, "-", "." and "_".
    for (const std::string& name : {std::string(""), std::string(65, 'n'), std::string("a b"), std::string("a:b"),
                                    std::string("a\nb"), std::string("é")})
        EXPECT_THROW(RoomDirectory(c, name), StoreError) << name;
    for (const std::string& name : {std::string("n"), std::string(64, 'n'), std::string("eu-1.node_A")})
        EXPECT_NO_THROW(RoomDirectory(c, name)) << name;
}

}  // namespace
}  // namespace vorx::store
