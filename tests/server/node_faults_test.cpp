// Nodes of one real redis-server under the faults of a cluster: relayed
// clients that all leave at once, an owner paused past its lease while its
// players type through the other nodes, a store that is full for a while.
// No node may die of any of it, and no typed key may be lost: the room's
// log in Redis is the judge.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "server/raw_client.h"
#include "server/server_process.h"
#include "server/store/redis_room_store.h"
#include "server/typed_room.h"
#include "support/redis_server.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"
#include "support/whole_file.h"

namespace vorx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::string> nodeArgs(const test::RedisServer& redis, const std::string& node) {
    // Every test client comes from 127.0.0.1: the limit per address is not
    // what these tests are about.
    return {"--redis", redis.url(), "--node-name", node, "--connections-per-address", "1000", "--rooms-per-address",
            "1000"};
}

struct Nodes {
    explicit Nodes(const test::RedisServer& redis, int n = 3) {
        for (int i = 0; i < n; ++i) {
            const std::string name(1, static_cast<char>('a' + i));
            all.push_back(std::make_unique<test::ServerProcess>(scratch.file(name), scratch.file(name + ".log"),
                                                                nodeArgs(redis, name)));
        }
    }
    bool up() const {
        for (const auto& n : all)
            if (n->url().empty()) return false;
        return true;
    }
    std::string logs() const {
        std::string out;
        for (const auto& n : all) out += n->log();
        return out;
    }
    test::ScratchDir scratch;
    std::vector<std::unique_ptr<test::ServerProcess>> all;
};

// The keys of a two-player match, whose keys alternate between its seats.
const std::vector<tools::SeatedKey>& twoPlayerMatch() {
    static const std::vector<tools::SeatedKey> keys = tools::seatedMatchKeys(2027, tools::peopleOnly(2, 2));
    return keys;
}

// The room's log as the store has it, in key notation.
std::vector<std::string> storedLog(const test::RedisServer& redis, const std::string& code) {
    store::RedisConnection c({"127.0.0.1", static_cast<std::uint16_t>(redis.port())});
    store::RedisRoomStore reader(c, {"reader"});
    std::vector<std::string> out;
    if (auto room = reader.loadRoom(code))
        for (const std::string& k : room->record.keys) out.push_back(writeKeyNotation({k}));
    return out;
}

std::vector<std::string> planned(const std::vector<tools::SeatedKey>& plan, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n && i < plan.size(); ++i) out.push_back(writeKeyNotation({plan[i].key}));
    return out;
}

TEST(NodeFaults, RelayedClientsLeavingAllAtOnceKillNoNode) {
    test::RedisServer redis;
    Nodes nodes(redis);
    ASSERT_TRUE(nodes.up());
    auto portOf = [&](int i) { return nodes.all[static_cast<std::size_t>(i) % 3]->port(); };
    // A few storms in a row: the fault showed in about one run of two.
    for (int storm = 0; storm < 3; ++storm) {
        std::vector<std::unique_ptr<test::TypedRoom>> rooms;
        for (int i = 0; i < 30; ++i)
            rooms.push_back(std::make_unique<test::TypedRoom>(
                2027, twoPlayerMatch(), 2, [&, i](int seat) { return portOf(i + seat - 1); }));
        // Both seats type; seat 2 is relayed by the next node to the room's.
        const auto until = Clock::now() + 3s;
        while (Clock::now() < until) {
            for (auto& r : rooms) r->poll();
            std::this_thread::sleep_for(2ms);
        }
        std::size_t keys = 0;
        for (auto& r : rooms) {
            keys += r->seats()[1].log.size();
            for (const auto& s : r->seats()) EXPECT_TRUE(s.refusals.empty()) << s.refusals.front();
        }
        ASSERT_GT(keys, 30u * 5) << "the relayed seats got too few keys: " << nodes.logs();
        for (auto& r : rooms) r->dropAll();
        std::this_thread::sleep_for(500ms);
    }
    // Every node still serves: a room is made and joined through another.
    for (int i = 0; i < 3; ++i) {
        test::TypedRoom r(2027, twoPlayerMatch(), 2, [&, i](int seat) { return portOf(i + seat - 1); });
        const auto until = Clock::now() + 10s;
        while (r.seats()[1].log.size() < 4 && Clock::now() < until) {
            r.poll();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_GE(r.seats()[1].log.size(), 4u) << "node " << i << ": " << nodes.logs();
    }
    for (auto& n : nodes.all) EXPECT_EQ(n->stop(), 0) << n->log();
    EXPECT_EQ(nodes.logs().find("terminate"), std::string::npos) << nodes.logs();
}

// Each client's log must be the start of the store's, and the store's the
// start of the plan: one history, with no key lost or shifted.
void expectOneHistory(const test::RedisServer& redis, const test::TypedRoom& room, const std::string& logs) {
    const std::vector<std::string> stored = storedLog(redis, room.code());
    EXPECT_EQ(stored, planned(room.plan(), stored.size())) << logs;
    for (const auto& s : room.seats()) {
        EXPECT_EQ(s.log, std::vector<std::string>(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(
                                                                                      std::min(s.log.size(), stored.size()))))
            << "seat " << s.seat;
        EXPECT_LE(s.log.size(), stored.size()) << "seat " << s.seat << " has keys the store has not";
        for (const std::string& r : s.refusals) ADD_FAILURE() << "seat " << s.seat << " was told: " << r;
    }
}

TEST(NodeFaults, AnOwnerPausedPastItsLeaseCostsItsRelayedPlayersNoKey) {
    test::RedisServer redis;
    Nodes nodes(redis);
    ASSERT_TRUE(nodes.up());
    test::ServerProcess& owner = *nodes.all[0];
    // Made on the owner, then played only through the two other nodes.
    std::vector<std::unique_ptr<test::TypedRoom>> rooms;
    for (int i = 0; i < 6; ++i)
        rooms.push_back(std::make_unique<test::TypedRoom>(2027, twoPlayerMatch(), 2, [&](int seat) {
            return nodes.all[static_cast<std::size_t>(seat)]->port();
        }));
    for (auto& r : rooms) {
        auto& creator = r->seats()[0];
        creator.ws = std::make_unique<WebSocketClient>();
        creator.ws->connect("127.0.0.1", owner.port(), 2s);
        creator.ws->send(R"({"type":"create","v":1,"seed":2027})");
        while (r->code().empty()) r->poll(false);
        creator.ws.reset();  // seat 1 comes back through node b
    }
    // Each client's count of keys when the owner stops, and when it first
    // had a key more.
    std::vector<std::size_t> before;
    std::vector<std::optional<Clock::duration>> resumed;
    Clock::time_point stopped{};
    auto play = [&](std::chrono::milliseconds time) {
        const auto until = Clock::now() + time;
        while (Clock::now() < until) {
            std::size_t i = 0;
            for (auto& r : rooms) {
                r->poll();
                for (auto& s : r->seats()) {
                    if (i < before.size() && !resumed[i] && s.log.size() > before[i]) resumed[i] = Clock::now() - stopped;
                    ++i;
                }
            }
            std::this_thread::sleep_for(2ms);
        }
    };
    play(2s);
    for (auto& r : rooms)
        for (auto& s : r->seats()) {
            ASSERT_GT(s.log.size(), 4u) << "the room did not get going: " << nodes.logs();
            before.push_back(s.log.size());
        }
    resumed.resize(before.size());

    ASSERT_EQ(::kill(owner.pid(), SIGSTOP), 0);
    stopped = Clock::now();
    play(6s);  // past the lease (3 s)
    ASSERT_EQ(::kill(owner.pid(), SIGCONT), 0);
    play(2s);

    // Every client had its room's next key within the lease and a second
    // of the pause, from the node that holds the room now.
    Clock::duration longest{};
    for (const auto& d : resumed)
        if (d) longest = std::max(longest, *d);
    RecordProperty("longest_wait_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
    std::size_t i = 0;
    for (auto& r : rooms)
        for (auto& s : r->seats()) {
            SCOPED_TRACE("seat " + std::to_string(s.seat) + " of room " + r->code());
            ASSERT_TRUE(resumed[i]) << nodes.logs();
            EXPECT_LE(*resumed[i], 4s);
            EXPECT_GT(s.log.size(), before[i] + 4);
            EXPECT_GE(s.reconnects, 1);
            ++i;
        }
    // Each key stands where it was typed, once; for each client too.
    for (auto& r : rooms) expectOneHistory(redis, *r, nodes.logs());
    EXPECT_NE(owner.log().find("no longer"), std::string::npos) << owner.log();
    for (auto& n : nodes.all) EXPECT_EQ(n->stop(), 0) << n->log();
}

TEST(NodeFaults, AMatchGoesOnOnceAFullStoreHasRoomAgain) {
    test::RedisServer redis;
    Nodes nodes(redis, 2);
    ASSERT_TRUE(nodes.up());
    test::TypedRoom room(2027, twoPlayerMatch(), 2,
                         [&](int seat) { return nodes.all[static_cast<std::size_t>(seat - 1)]->port(); });
    auto play = [&](std::chrono::milliseconds time) {
        const auto until = Clock::now() + time;
        while (Clock::now() < until) {
            room.poll();
            std::this_thread::sleep_for(2ms);
        }
    };
    play(1500ms);
    ASSERT_GT(room.seats()[1].log.size(), 4u) << nodes.logs();
    store::RedisConnection admin({"127.0.0.1", static_cast<std::uint16_t>(redis.port())});
    auto full = [&](bool on) {
        return admin.command({"CONFIG", "SET", "maxmemory", on ? "1" : "0"}).text;
    };
    ASSERT_EQ(full(true), "OK");
    play(500ms);  // the key then on its way is the one the store refuses
    const std::size_t whileFull = storedLog(redis, room.code()).size();
    play(2500ms);
    EXPECT_EQ(storedLog(redis, room.code()).size(), whileFull) << "the store took keys while full";
    ASSERT_EQ(full(false), "OK");
    const auto freed = Clock::now();
    while (room.seats()[1].log.size() < whileFull + 10 && Clock::now() - freed < 10s) play(50ms);
    EXPECT_GE(room.seats()[1].log.size(), whileFull + 10) << nodes.logs();
    expectOneHistory(redis, room, nodes.logs());
    EXPECT_NE(nodes.logs().find("cannot keep a key"), std::string::npos) << nodes.logs();
}

TEST(NodeFaults, ANodeSaysAtOnceThatItWaitsForItsStoreAndNamesOneThatIsNot) {
    test::RedisServer redis;
    test::ScratchDir scratch;
    // Not up yet: the node says so at once, and starts once the store is.
    redis.stop(SIGTERM);
    bool saidAtOnce = false;
    std::thread later([&] {
        std::this_thread::sleep_for(1500ms);
        saidAtOnce = test::readWholeFile(scratch.file("a.log")).find("waiting for the store at " + redis.url() +
                                                                     ": not reachable yet") != std::string::npos;
        redis.restart();
    });
    test::ServerProcess a(scratch.file("a"), scratch.file("a.log"), nodeArgs(redis, "a"));
    later.join();
    EXPECT_TRUE(saidAtOnce) << a.log();
    EXPECT_FALSE(a.url().empty()) << a.log();

    // A port that answers, but not as a store: one line, and no waiting.
    const auto start = Clock::now();
    const test::CommandResult r = test::runCommand(
        test::shellQuoted(VORX_SERVER_PATH) + " --listen 127.0.0.1:0 --data " + test::shellQuoted(scratch.file("b")) +
        " --redis redis://127.0.0.1:" + std::to_string(a.port()) + " --node-name b");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("is not a Redis server"), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST(NodeFaults, AWatcherAskingAgainForARoomTheStoreLostIsNotLockedOut) {
    test::RedisServer redis;
    Nodes nodes(redis, 1);
    ASSERT_TRUE(nodes.up());
    test::ServerProcess& a = *nodes.all[0];
    test::RawClient creator(a.port());
    creator.send({{"type", "create"}, {"v", 1}});
    auto welcome = creator.next("welcome");
    ASSERT_TRUE(welcome);
    const std::string code = (*welcome)["room"];
    // The store loses everything (restarted with no files): the node lets
    // the room go at its next round, and tells its client to come again.
    store::RedisConnection admin({"127.0.0.1", static_cast<std::uint16_t>(redis.port())});
    ASSERT_EQ(admin.command({"FLUSHALL"}).text, "OK");
    EXPECT_TRUE(creator.next("restarting", 5s)) << a.log();
    // Far more tries than the lockout allows (20 wrong codes an hour), all
    // for the one room: each is told the same, and the node says why.
    for (int i = 0; i < 25; ++i) {
        test::RawClient w(a.port());
        w.send({{"type", "join"}, {"v", 1}, {"room", code}, {"watch", true}});
        auto e = w.next("error", 3s);
        ASSERT_TRUE(e) << "try " << i;
        ASSERT_EQ((*e)["reason"], "no such room") << "try " << i;
    }
    EXPECT_NE(a.log().find("no such room (the shared store has no room of that code to serve)"), std::string::npos);
    // Guessing many codes is still stopped.
    std::string last;
    for (int i = 0; i < 25; ++i) {
        test::RawClient w(a.port());
        char code[17];
        std::snprintf(code, sizeof code, "%016x", 0x1000 + i);
        w.send({{"type", "join"}, {"v", 1}, {"room", code}, {"watch", true}});
        if (auto e = w.next("error", 3s)) last = (*e)["reason"];
    }
    EXPECT_NE(last.find("too many refused joins"), std::string::npos) << last;
}

}  // namespace
}  // namespace vorx
