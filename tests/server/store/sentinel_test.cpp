// The store's primary as Sentinel names it: the --redis-sentinel list read
// or refused with one line, a watch that follows a promotion made by real
// sentinels (and the connections that follow it), and the fencing of the
// keys holding when a promotion loses a lease.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "server/store/redis_room_store.h"
#include "server/store/sentinel.h"
#include "server/store/store_keys.h"
#include "support/redis_sentinels.h"
#include "support/redis_server.h"

namespace vorx::store {
namespace {

using namespace std::chrono_literals;

TEST(Sentinel, ReadsTheListOfSentinelsAndTheMastersName) {
    struct Good {
        const char* text;
        std::vector<std::pair<std::string, int>> addresses;
    };
    const Good good[] = {
        {"s1.example:26380", {{"s1.example", 26380}}},
        {"s1.example", {{"s1.example", 26379}}},  // Sentinel's own port
        {"127.0.0.1:1,[::1]:2,[::1],s_3", {{"127.0.0.1", 1}, {"::1", 2}, {"::1", 26379}, {"s_3", 26379}}},
    };
    for (const Good& g : good) {
        std::vector<RedisAddress> got = parseSentinelList(g.text);
        std::vector<std::pair<std::string, int>> seen;
        for (const RedisAddress& a : got) seen.emplace_back(a.host, a.port);
        EXPECT_EQ(seen, g.addresses) << g.text;
    }
    std::string seventeen = "h0";
    for (int i = 1; i < 17; ++i) seventeen += ",h" + std::to_string(i);
    struct Bad {
        std::string text;
        const char* why;
    };
    const Bad bad[] = {
        {"", "no sentinel is given"},
        {"a:1,,b:2", "an empty address between commas"},
        {"a:1,", "an empty address between commas"},
        {"redis://a:1", "with no scheme"},
        {"a:0", "\"a:0\" is not a host and a port"},
        {"a:65536", "is not a host and a port"},
        {"a:", "is not a host and a port"},
        {"a b:1", "is not a host and a port"},
        {"[::1:5", "is not a host and a port"},
        {"a:1/x", "is not a host and a port"},
        {"a,a:26379", "\"a:26379\" is given twice"},
        {seventeen, "more than 16"},
        {"a\n:1", "\"a?:1\""},  // a control byte stays out of the line
    };
    for (const Bad& b : bad) {
        try {
            parseSentinelList(b.text);
            ADD_FAILURE() << "took " << b.text;
        } catch (const StoreError& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("--redis-sentinel: ", 0), 0u) << m;
            EXPECT_NE(m.find(b.why), std::string::npos) << b.text << ": " << m;
            EXPECT_EQ(m.find('\n'), std::string::npos) << m;
        }
    }
    for (const char* name : {"vorx", "my-master.1_a", "M"}) EXPECT_TRUE(validMasterName(name)) << name;
    for (const std::string& name : {std::string(), std::string(65, 'a'), std::string("a b"), std::string("a\n")})
        EXPECT_FALSE(validMasterName(name)) << name;
}

TEST(Sentinel, NoSentinelThatAnswersIsOneLineNamingThemAll) {
    const int p1 = test::probeFreePort(), p2 = test::probeFreePort();
    const RedisOptions quick{50ms, 200ms, 300ms};
    try {
        SentinelWatch watch({test::localAddress(p1), test::localAddress(p2)}, "vorx", quick);
        ADD_FAILURE() << "a watch without sentinels";
    } catch (const StoreError& e) {
        const std::string m = e.what();
        EXPECT_EQ(m, "no sentinel of 127.0.0.1:" + std::to_string(p1) + ",127.0.0.1:" + std::to_string(p2) +
                         " names the primary vorx");
    }
}

TEST(Sentinel, AWatchFollowsAPromotionAndItsConnectionsMoveWithIt) {
    test::ReplicatedRedis redis;
    std::mutex linesMutex;
    std::vector<std::string> lines;
    auto watch = std::make_shared<SentinelWatch>(parseSentinelList(redis.sentinelList()), "vorx", RedisOptions{},
                                                 [&](const std::string& line) {
                                                     std::lock_guard lock(linesMutex);
                                                     lines.push_back(line);
                                                 });
    ASSERT_EQ(watch->current().port, redis.first().port());
    RedisConnection c(watch->current(), {}, watch);
    ASSERT_EQ(expectText(c.command({"SET", "before", "1"}), "set"), "OK");

    // A promotion Sentinel is asked for: no one died, so it is quick.
    RedisConnection ask(test::localAddress(redis.sentinel(0).port()));
    ASSERT_EQ(expectText(ask.command({"SENTINEL", "FAILOVER", "vorx"}), "failover"), "OK");
    ASSERT_TRUE(test::ReplicatedRedis::waitFor(20s, [&] { return watch->moves() == 1; })) << redis.logs();
    EXPECT_EQ(watch->current().port, redis.second().port());
    {
        std::lock_guard lock(linesMutex);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "the store's primary vorx is now redis://127.0.0.1:" + std::to_string(redis.second().port()) +
                                " (Sentinel promoted it)");
    }
    // The connection writes on the new primary, which has what the old one had.
    ASSERT_EQ(expectText(c.command({"SET", "after", "2"}), "set"), "OK");
    EXPECT_EQ(c.address().port, redis.second().port());
    RedisConnection second(test::localAddress(redis.second().port()));
    EXPECT_EQ(second.command({"GET", "before"}).text, "1");
    EXPECT_EQ(second.command({"GET", "after"}).text, "2");
}

// What Sentinel would say, set by the test: the primary a connection
// believes in (`now`) and the one asking again gives (`next`).
struct FixedPrimary : PrimaryAddress {
    RedisAddress current() const override {
        std::lock_guard lock(mutex);
        return now;
    }
    RedisAddress after(const RedisAddress&) override {
        std::lock_guard lock(mutex);
        now = next;
        return now;
    }
    mutable std::mutex mutex;
    RedisAddress now, next;
};

TEST(Sentinel, ALeaseThePromotionLostLetsTheRoomGoAndTheLogHasOneHistory) {
    test::RedisServer old({.appendOnly = true, .arguments = {"--repl-diskless-sync-delay", "0"}});
    test::RedisServer promoted({.appendOnly = true,
                                .arguments = {"--repl-diskless-sync-delay", "0", "--replicaof", "127.0.0.1",
                                              std::to_string(old.port())}});
    ASSERT_TRUE(test::ReplicatedRedis::waitForReplica(old.port(), 10s));
    auto primary = std::make_shared<FixedPrimary>();
    primary->now = test::localAddress(old.port());
    primary->next = test::localAddress(promoted.port());

    const std::string code = "00000000000000aa";
    RedisConnection aConnection(primary->now, {}, primary);
    // A short lease that still outlasts the writes below on a loaded machine.
    RedisRoomStore a(aConnection, {"a", 2000ms, 0ms, 0, 5000ms});
    server::RoomRecord room;
    room.code = code;
    room.seed = 7;
    room.created = "2026-12-21T10:00:00Z";
    a.create(room);
    a.appendKey(code, "s", 1);
    a.appendKey(code, "\r", 1);

    // The replica is made the primary and the old one its replica, while
    // node a renews nothing: its lease runs out on the new primary, and
    // node b, on the new primary, takes the room.
    RedisConnection(test::localAddress(promoted.port())).command({"REPLICAOF", "NO", "ONE"});
    RedisConnection(test::localAddress(old.port())).command({"REPLICAOF", "127.0.0.1", std::to_string(promoted.port())});
    RedisConnection bConnection(test::localAddress(promoted.port()));
    RedisRoomStore b(bConnection, {"b", 5000ms});
    std::vector<std::string> problems;
    std::vector<server::RoomRecord> taken;
    ASSERT_TRUE(test::ReplicatedRedis::waitFor(10s, [&] {
        taken = b.takeOrphans({}, problems);
        return !taken.empty();
    })) << "node a's lease never ran out on the new primary";
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].keys.size(), 2u);

    // Node a still writes where it was: the old primary, now a replica,
    // refuses it (READONLY), a moves to the new primary, whose fencing
    // refuses a key from a node that no longer holds the room.
    EXPECT_THROW(a.appendKey(code, "x", 1), NotOwnerError);
    EXPECT_EQ(aConnection.address().port, promoted.port());
    EXPECT_TRUE(a.held().empty());
    // Its next round lets the room go (the server closes its clients' lines,
    // and they come back to the room at b), once.
    EXPECT_EQ(a.renewLeases(), std::vector<std::string>{code});
    EXPECT_TRUE(a.renewLeases().empty());
    b.appendKey(code, "y", 2);

    const std::vector<std::string> oneHistory = {"s", "\r", "y"};
    EXPECT_EQ(b.loadRoom(code)->record.keys, oneHistory);
    RedisConnection oldReader(test::localAddress(old.port()));
    RedisRoomStore reader(oldReader, {"reader"});
    EXPECT_TRUE(test::ReplicatedRedis::waitFor(10s, [&] { return reader.loadRoom(code)->record.keys == oneHistory; }));
}

}  // namespace
}  // namespace vorx::store
