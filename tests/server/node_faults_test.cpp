// Nodes of one real redis-server under the faults of a cluster: relayed
// clients that all leave at once, an owner paused past its lease while its
// players type through the other nodes, a store that is full for a while.
// No node may die of any of it, and no typed key may be lost: the room's
// log in Redis is the judge.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "server/server_process.h"
#include "server/store/redis_room_store.h"
#include "server/typed_room.h"
#include "support/redis_server.h"
#include "support/scratch_dir.h"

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

}  // namespace
}  // namespace vorx
