// A key kept only once a replica has it: with the replica down, a key
// waits its time and is answered as not kept (one key alone, and a lane's
// write of several rooms' keys); sent again once the replica is back, it is
// kept, and the replica holds every key.
#include <gtest/gtest.h>

#include <future>

#include "server/store/redis_room_store.h"
#include "support/redis_sentinels.h"
#include "support/redis_server.h"

namespace vorx::store {
namespace {

using namespace std::chrono_literals;

// Long enough for a replica that is there to answer on a loaded machine,
// and below the connection's 2 s for any answer.
constexpr std::chrono::milliseconds kWait = 1500ms;

// The replica online and answering the primary's WAIT: a replica that the
// primary lists as online may still take a moment, under load, to confirm.
bool confirming(int primary) {
    return test::ReplicatedRedis::waitForReplica(primary, 10s) &&
           test::ReplicatedRedis::waitFor(10s, [&] {
               RedisConnection c(test::localAddress(primary));
               return c.command({"WAIT", "1", "1000"}).integer == 1;
           });
}

TEST(ReplicaWait, AKeyNoReplicaConfirmedIsNotKeptAndIsKeptWhenSentAgainOnceItIsBack) {
    test::RedisServer primary({.appendOnly = true, .arguments = {"--repl-diskless-sync-delay", "0"}});
    test::RedisServer replica({.appendOnly = true,
                               .arguments = {"--repl-diskless-sync-delay", "0", "--replicaof", "127.0.0.1",
                                             std::to_string(primary.port())}});
    for (int lanes : {0, 3}) {
        SCOPED_TRACE("lanes: " + std::to_string(lanes));
        RedisConnection c(test::localAddress(primary.port()));
        ASSERT_TRUE(confirming(primary.port()));
        // Nothing renews the rooms' leases here: long enough for the whole
        // case, the replica's return on a loaded machine included.
        RedisRoomStore store(c, {"a", 60000ms, 0ms, lanes, kWait});
        std::vector<std::string> codes;
        for (int i = 0; i < 3; ++i) {
            server::RoomRecord room;
            room.code = "000000000000" + std::to_string(lanes) + "00" + std::to_string(i);
            room.seed = 1;
            room.created = "2026-12-21T10:00:00Z";
            store.create(room);
            codes.push_back(room.code);
        }
        auto typeInEvery = [&](const std::string& key) {
            std::vector<std::future<std::string>> answers;
            for (const std::string& code : codes) {
                auto answer = std::make_shared<std::promise<std::string>>();
                answers.push_back(answer->get_future());
                store.appendKeyThen(code, key, 1, [answer](const std::string& error) { answer->set_value(error); });
            }
            std::vector<std::string> errors;
            for (auto& a : answers) errors.push_back(a.get());
            return errors;
        };
        for (const std::string& e : typeInEvery("s")) EXPECT_EQ(e, "");

        replica.stop(SIGKILL);
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::string> errors = typeInEvery("\r");
        EXPECT_GE(std::chrono::steady_clock::now() - start, kWait);
        for (std::size_t i = 0; i < codes.size(); ++i)
            EXPECT_EQ(errors[i], "key 2 of room " + codes[i] + ": no replica confirmed it within 1500 ms");

        ASSERT_TRUE(replica.restart());
        ASSERT_TRUE(confirming(primary.port()));
        for (const std::string& e : typeInEvery("\r")) EXPECT_EQ(e, "");
        RedisConnection onReplica(test::localAddress(replica.port()));
        RedisRoomStore reader(onReplica, {"reader"});
        for (const std::string& code : codes)
            EXPECT_EQ(reader.loadRoom(code)->record.keys, (std::vector<std::string>{"s", "\r"})) << code;
    }
}

}  // namespace
}  // namespace vorx::store
