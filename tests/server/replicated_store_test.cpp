// Servers on a Redis kept on two machines, a primary and its replica, with
// three sentinels watching them: the primary killed mid-match while its
// players type on two servers (Sentinel promotes the replica, the servers
// follow it, the match goes on, the old primary comes back as a replica
// with no history of its own), and a replica that is down (no key is
// echoed without it; they go on when it is back). The room's log on the
// primary of the end is the judge: it must hold every key any client was
// shown, and play to the recorded match's state and screen.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/tls/secrets.h"
#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "host/script/script_output.h"
#include "host/script/script_runner.h"
#include "server/raw_client.h"
#include "server/room_game.h"
#include "server/server_process.h"
#include "server/store/redis_room_store.h"
#include "support/redis_sentinels.h"
#include "support/scratch_dir.h"
#include "support/whole_file.h"

namespace vorx {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string kRecorded = std::string(VORX_SOURCE_DIR) + "/tests/replays/people_utilities_draw";

// Every key any client was shown, by number; a number shown with two
// different keys is a second history.
struct Shown {
    void note(std::size_t n, const std::string& key) {
        auto [it, added] = keys.emplace(n, key);
        if (!added && it->second != key)
            ADD_FAILURE() << "key " << n << " was shown as " << it->second << " and as " << key;
    }
    std::map<std::size_t, std::string> keys;
};

// A player at one seat of a room, on one server. It types a key at the
// count it has seen, and keeps at it until the room echoes it: a key the
// server could not keep is sent again, and a line the server closed is
// joined again with the seat's token, as the clients do.
struct Player {
    Player(std::uint16_t port, Shown& shown) : port(port), shown(shown) {}

    bool create(std::uint32_t seed) {
        client = std::make_unique<test::RawClient>(port);
        client->send({{"type", "create"}, {"v", 1}, {"seed", seed}});
        return welcomed(client->next("welcome"));
    }
    bool join(const std::string& code, int at) {
        room = code;
        seat = at;
        client = std::make_unique<test::RawClient>(port);
        client->send({{"type", "join"}, {"v", 1}, {"room", room}, {"seat", seat}});
        return welcomed(client->next("welcome", 10s));
    }
    bool rejoin() {
        client = std::make_unique<test::RawClient>(port);
        client->send({{"type", "join"}, {"v", 1}, {"room", room}, {"seat", seat}, {"token", token}});
        return welcomed(client->next("welcome", 5s));
    }
    bool welcomed(const std::optional<json>& w) {
        if (!w) return false;
        room = (*w)["room"];
        seat = (*w)["seat"];
        if (w->contains("token")) token = (*w)["token"];
        const json& keys = (*w)["keys"];
        for (std::size_t i = 0; i < keys.size(); ++i) shown.note(i + 1, keys[i][1]);
        played = keys.size();
        read = client->received.size();
        return true;
    }
    // Takes in what the server sent since the last look.
    void absorb() {
        for (; read < client->received.size(); ++read) {
            const json& m = client->received[read];
            if (m["type"] != "key") continue;
            const std::size_t n = m["n"];
            shown.note(n, m["key"]);
            played = std::max(played, n);
        }
    }
    // Reads until the room has `n` keys (or `limit` has passed).
    bool catchUp(std::size_t n, std::chrono::milliseconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        absorb();
        while (played < n && std::chrono::steady_clock::now() < deadline) {
            if (!client->socket.connected()) {
                std::this_thread::sleep_for(300ms);
                rejoin();
                continue;
            }
            client->next("key", 500ms);
            absorb();
        }
        return played >= n;
    }
    // Types key number `at` + 1; "" once the room echoed it, else what
    // kept it from being taken within `limit`.
    std::string type(std::size_t at, const std::string& key, std::chrono::seconds limit = 40s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string last = "no answer";
        while (std::chrono::steady_clock::now() < deadline) {
            absorb();
            if (played > at) return "";
            if (!client->socket.connected()) {
                std::this_thread::sleep_for(300ms);
                if (!rejoin()) last = "cannot join again";
                continue;
            }
            // No faster than a quick typist, within the server's limit on
            // messages a second.
            std::this_thread::sleep_until(sent + 30ms);
            sent = std::chrono::steady_clock::now();
            client->send({{"type", "key"}, {"key", writeKeyNotation({key})}, {"at", at}});
            const auto answerBy = std::chrono::steady_clock::now() + 5s;
            bool again = false;
            while (!again && std::chrono::steady_clock::now() < answerBy && client->socket.connected() && played <= at) {
                std::optional<std::string> text = client->socket.receive(200ms);
                if (!text) continue;
                const json m = json::parse(*text);
                client->received.push_back(m);
                absorb();
                if (m["type"] == "refused" && m["at"] == at) {
                    last = "refused: " + m["reason"].get<std::string>();
                    ++refusals;
                    std::this_thread::sleep_for(300ms);
                    again = true;
                }
            }
            if (!client->socket.connected()) ++closes;
        }
        return last;
    }

    std::uint16_t port;
    Shown& shown;
    std::unique_ptr<test::RawClient> client;
    std::string room, token;
    int seat = 0;
    std::size_t played = 0, read = 0;
    int refusals = 0, closes = 0;
    std::chrono::steady_clock::time_point sent{};
};

// The seat the game asks for each key of the recorded match.
std::vector<int> seatsOf(const Replay& recorded) {
    server::RoomGame game(recorded.seed);
    std::vector<int> seats;
    for (const std::string& k : recorded.keys) {
        seats.push_back(game.asked());
        game.play(k);
    }
    return seats;
}

// The room's log as the Redis on `port` has it.
std::vector<std::string> logOf(int port, const std::string& room) {
    store::RedisConnection c(test::localAddress(port));
    store::RedisRoomStore reader(c, {"reader"});
    std::optional<store::StoredRoom> stored = reader.loadRoom(room);
    if (!stored) return {};
    return {stored->record.keys.begin(), stored->record.keys.end()};
}

// The log is the recorded match, every key shown to a client is the log's
// key of that number, and the log plays to the recording's state and screen.
void expectTheRecordedMatch(const std::vector<std::string>& log, const Shown& shown, const Replay& recorded) {
    ASSERT_EQ(log, std::vector<std::string>(recorded.keys.begin(), recorded.keys.end()));
    ASSERT_EQ(shown.keys.size(), log.size());
    for (const auto& [n, key] : shown.keys) EXPECT_EQ(key, writeKeyNotation({log[n - 1]})) << "key " << n;
    ScriptOptions o;
    o.seed = recorded.seed;
    o.keys = KeyList(log.begin(), log.end());
    auto run = runScript(o);
    EXPECT_EQ(json::parse(stateJson(*run).dump()), json::parse(test::readWholeFile(kRecorded + ".state.json")));
    std::string hash = test::readWholeFile(kRecorded + ".screen.sha256");
    hash.erase(hash.find_last_not_of(" \n") + 1);
    const auto& px = run->game.screen.pixels;
    EXPECT_EQ(server::sha256Hex(std::string_view(reinterpret_cast<const char*>(px.data()), px.size())), hash);
}

TEST(ReplicatedStore, AMatchGoesOnWhenThePrimaryIsKilledAndItsReplicaPromoted) {
    test::ReplicatedRedis redis;
    test::ScratchDir scratch;
    test::ServerProcess a(scratch.file("a"), scratch.file("a.log"), redis.serverArgs("a"));
    test::ServerProcess b(scratch.file("b"), scratch.file("b.log"), redis.serverArgs("b"));
    ASSERT_FALSE(a.url().empty() || b.url().empty());
    const Replay recorded = readReplayFile(kRecorded + ".replay");
    const std::vector<int> seats = seatsOf(recorded);
    const std::size_t half = recorded.keys.size() / 2;

    // Seat 1 on a, seats 2 and 3 on b (which relays them to a).
    Shown shown;
    Player first(a.port(), shown), second(b.port(), shown), third(b.port(), shown);
    ASSERT_TRUE(first.create(recorded.seed));
    ASSERT_TRUE(second.join(first.room, 2) && third.join(first.room, 3)) << b.log();
    Player* bySeat[] = {nullptr, &first, &second, &third};
    auto typeFrom = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            Player& p = *bySeat[seats[i]];
            ASSERT_TRUE(p.catchUp(i)) << "key " << i + 1 << "; " << a.log() << b.log();
            ASSERT_EQ(p.type(i, recorded.keys[i]), "") << "key " << i + 1 << " from seat " << p.seat << "; "
                                                      << a.log() << b.log();
        }
    };
    typeFrom(0, half);

    // The primary dies. Once Sentinel has promoted its replica, it is
    // started again as the README has a host's service start it, as the
    // replica of the primary the sentinels name (it drops what it had and
    // takes the new primary's data). Meanwhile the players type on: their
    // keys wait until it is in step, as no other replica can confirm them.
    const int oldPort = redis.first().port(), newPort = redis.second().port();
    redis.first().stop(SIGKILL);
    std::thread comeBack([&] {
        if (redis.waitForPrimary(newPort, 30s)) test::ReplicatedRedis::restartAsReplicaOf(redis.first(), newPort);
    });
    typeFrom(half, recorded.keys.size());
    comeBack.join();
    ASSERT_EQ(redis.primaryPort(), newPort) << redis.logs();
    for (Player* p : {&first, &second, &third}) ASSERT_TRUE(p->catchUp(recorded.keys.size()));

    // Both servers followed the promotion.
    const std::string moved = "the store's primary vorx is now redis://127.0.0.1:" + std::to_string(newPort);
    EXPECT_NE(a.log().find(moved), std::string::npos) << a.log();
    EXPECT_NE(b.log().find(moved), std::string::npos) << b.log();
    expectTheRecordedMatch(logOf(newPort, first.room), shown, recorded);

    // The old primary is the new one's replica, with the same log: no
    // history of its own.
    EXPECT_TRUE(test::ReplicatedRedis::waitFor(20s, [&] {
        return test::infoField(oldPort, "replication", "role") == "slave" &&
               test::infoField(oldPort, "replication", "master_link_status") == "up";
    })) << redis.logs();
    EXPECT_TRUE(test::ReplicatedRedis::waitFor(10s, [&] { return logOf(oldPort, first.room) == logOf(newPort, first.room); }));
    // Neither server died of its Redis dying under it (a write to the dead
    // primary's connection is an error, not a signal).
    EXPECT_EQ(a.stop(), 0) << a.log();
    EXPECT_EQ(b.stop(), 0) << b.log();
}

TEST(ReplicatedStore, NoKeyIsEchoedWhileTheReplicaIsDownAndTheMatchGoesOnWhenItIsBack) {
    test::ReplicatedRedis redis;
    test::ScratchDir scratch;
    std::vector<std::string> args = redis.serverArgs("a");
    args.insert(args.end(), {"--redis-wait-ms", "500"});
    test::ServerProcess a(scratch.file("a"), scratch.file("a.log"), args);
    ASSERT_FALSE(a.url().empty());
    const Replay recorded = readReplayFile(kRecorded + ".replay");
    const std::size_t half = recorded.keys.size() / 2;

    Shown shown;
    Player player(a.port(), shown);
    ASSERT_TRUE(player.create(recorded.seed));
    for (std::size_t i = 0; i < half; ++i) ASSERT_EQ(player.type(i, recorded.keys[i]), "") << "key " << i + 1;

    // Without the replica the key is not echoed: the room says it cannot
    // keep it, every time it is sent.
    redis.second().stop(SIGKILL);
    const std::string refused = player.type(half, recorded.keys[half], 3s);
    EXPECT_NE(refused, "");
    EXPECT_EQ(player.played, half);
    EXPECT_GE(player.refusals + player.closes, 2) << refused;
    EXPECT_NE(a.log().find("key " + std::to_string(half + 1) + " of room " + player.room +
                           ": no replica confirmed it within 500 ms"),
              std::string::npos)
        << a.log();

    // The replica is back: the same key is taken, and the match ends.
    ASSERT_TRUE(redis.second().restart());
    for (std::size_t i = half; i < recorded.keys.size(); ++i)
        ASSERT_EQ(player.type(i, recorded.keys[i]), "") << "key " << i + 1 << "; " << a.log();
    expectTheRecordedMatch(logOf(redis.first().port(), player.room), shown, recorded);
    EXPECT_EQ(logOf(redis.second().port(), player.room), logOf(redis.first().port(), player.room));
}

}  // namespace
}  // namespace vorx
