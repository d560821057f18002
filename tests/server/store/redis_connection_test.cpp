// The connection to a real redis-server: values travel as they are, and a
// store that goes away and comes back is waited for, not given up on.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/store/redis_connection.h"
#include "support/redis_server.h"

namespace vorx::store {
namespace {

using namespace std::chrono_literals;

RedisAddress addressOf(const test::RedisServer& r) { return {"127.0.0.1", static_cast<std::uint16_t>(r.port())}; }

TEST(RedisConnection, ValuesAreSentAsTheyAreNotAsCommandText) {
    test::RedisServer redis;
    RedisConnection c(addressOf(redis));
    // Bytes that would end or split a command if it were formatted as text.
    const std::string value = std::string("a b\r\n*1\r\n$4\r\nPING\0z", 20) + "\xff";
    EXPECT_EQ(expectText(c.command({"SET", "k", value}), "set"), "OK");
    RedisReply back = c.command({"GET", "k"});
    EXPECT_EQ(back.type, RedisReply::Type::String);
    EXPECT_EQ(back.text, value);
    EXPECT_TRUE(c.command({"GET", "missing"}).isNil());
    RedisReply wrong = c.command({"INCR", "k"});
    EXPECT_TRUE(wrong.isError());
    EXPECT_THROW(expectInteger(wrong, "incr"), StoreError);

    std::vector<RedisReply> replies = c.pipeline({{"RPUSH", "l", "x", "y"}, {"LRANGE", "l", "0", "-1"}, {"DBSIZE"}});
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].integer, 2);
    ASSERT_EQ(replies[1].elements.size(), 2u);
    EXPECT_EQ(replies[1].elements[1].text, "y");
    EXPECT_EQ(replies[2].integer, 2);
}

TEST(RedisConnection, WaitsForAStoreThatIsRestartedAndFindsItsDataAgain) {
    test::RedisServer redis({.appendOnly = true});
    RedisConnection c(addressOf(redis), {.connectTimeout = 500ms, .commandTimeout = 2000ms, .retryFor = 10000ms});
    expectText(c.command({"SET", "kept", "1"}), "set");
    redis.stop(SIGKILL);
    // Back a little later, as a restarted store is: the command waits.
    std::thread back([&] {
        std::this_thread::sleep_for(300ms);
        redis.restart();
    });
    RedisReply r = c.command({"GET", "kept"});
    back.join();
    EXPECT_EQ(r.text, "1");
    EXPECT_GE(c.reconnects(), 1);
}

TEST(RedisConnection, GivesUpOnAStoreThatNeverAnswers) {
    const int port = test::probeFreePort();
    const auto start = std::chrono::steady_clock::now();
    try {
        RedisConnection c({"127.0.0.1", static_cast<std::uint16_t>(port)},
                          {.connectTimeout = 100ms, .commandTimeout = 100ms, .retryFor = 300ms});
        ADD_FAILURE() << "connected to a port nobody listens on";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot reach the store at redis://127.0.0.1:"), std::string::npos)
            << e.what();
    }
    // Bounded: it tried for its time and no longer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
}  // namespace vorx::store
