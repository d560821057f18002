// Servers sharing a real redis-server: a match goes on when its server is
// killed (another takes the room over from its log) and when Redis itself
// is restarted, and ends where the recorded match ends, with no key lost.
// The rooms' logs read back from Redis are the judge.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/tls/secrets.h"
#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "host/script/script_output.h"
#include "host/script/script_runner.h"
#include "server/http_request.h"
#include "server/raw_client.h"
#include "server/server_process.h"
#include "server/store/redis_room_store.h"
#include "server/store/store_keys.h"
#include "support/redis_server.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"
#include "support/whole_file.h"

namespace vorx {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string kRecorded = std::string(VORX_SOURCE_DIR) + "/tests/replays/person_vs_computer";

std::vector<std::string> serverArgs(const test::RedisServer& redis, const std::string& node) {
    return {"--redis", redis.url(), "--node-name", node};
}

// Seat 1 of a room: sends each key at the key count it has seen, and waits
// for the server's echo of it.
struct Creator {
    explicit Creator(std::uint16_t port) : client(std::make_unique<test::RawClient>(port)) {}

    void create(std::uint32_t seed) {
        client->send({{"type", "create"}, {"v", 1}, {"seed", seed}});
        auto w = client->next("welcome");
        ASSERT_TRUE(w) << "no welcome";
        room = (*w)["room"];
        token = (*w)["token"];
        played = (*w)["keys"].size();
    }
    // Joins seat 1 again with its token; false when the server does not
    // serve the room (yet).
    bool rejoin(std::uint16_t port) {
        client = std::make_unique<test::RawClient>(port);
        client->send({{"type", "join"}, {"v", 1}, {"room", room}, {"seat", 1}, {"token", token}});
        auto w = client->next("welcome", 3s);
        if (!w) return false;
        played = (*w)["keys"].size();
        return true;
    }
    // Types the key; "" when the server took it, else what went wrong.
    // Keys come no faster than a quick typist's, within the server's limit
    // on messages a second.
    std::string type(const std::string& key) {
        std::this_thread::sleep_until(last + 30ms);
        last = std::chrono::steady_clock::now();
        client->send({{"type", "key"}, {"key", writeKeyNotation({key})}, {"at", played}});
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto m = client->next("key", 1s);
            if (m && (*m)["n"] == played + 1) {
                ++played;
                return "";
            }
            for (const json& r : client->received)
                if (r["type"] == "refused" || r["type"] == "error") return r.dump();
            if (!client->socket.connected()) return "the connection closed";
        }
        return "no echo";
    }

    std::unique_ptr<test::RawClient> client;
    std::string room, token;
    std::size_t played = 0;
    std::chrono::steady_clock::time_point last{};
};

// The room's log as Redis keeps it, played by the script runner: it must
// be the recorded match, key for key, and end on its state and screen.
void expectTheRecordedMatch(const test::RedisServer& redis, const std::string& room, const Replay& recorded) {
    store::RedisConnection c({"127.0.0.1", static_cast<std::uint16_t>(redis.port())});
    store::RedisRoomStore reader(c, {"reader"});
    std::optional<store::StoredRoom> stored = reader.loadRoom(room);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->record.keys.size(), recorded.keys.size());
    for (std::size_t i = 0; i < recorded.keys.size(); ++i) ASSERT_EQ(stored->record.keys[i], recorded.keys[i]) << i;
    for (int seat : stored->seats) EXPECT_EQ(seat, 1);

    Replay replay = store::replayOf(stored->record);
    ScriptOptions o;
    o.seed = replay.seed;
    o.keys = replay.keys;
    auto run = runScript(o);
    json expected = json::parse(test::readWholeFile(kRecorded + ".state.json"));
    json got = json::parse(stateJson(*run).dump());
    EXPECT_EQ(got, expected) << json::diff(expected, got).dump();
    std::string hash = test::readWholeFile(kRecorded + ".screen.sha256");
    hash.erase(hash.find_last_not_of(" \n") + 1);
    const auto& px = run->game.screen.pixels;
    EXPECT_EQ(server::sha256Hex(std::string_view(reinterpret_cast<const char*>(px.data()), px.size())), hash);
}

TEST(SharedStore, AMatchWhoseServerIsKilledEndsOnAnotherWithNoKeyLost) {
    test::RedisServer redis({.appendOnly = true});
    test::ScratchDir scratch;
    test::ServerProcess a(scratch.file("a"), scratch.file("a.log"), serverArgs(redis, "a"));
    test::ServerProcess b(scratch.file("b"), scratch.file("b.log"), serverArgs(redis, "b"));
    ASSERT_FALSE(a.url().empty() || b.url().empty());
    const Replay recorded = readReplayFile(kRecorded + ".replay");
    const std::size_t half = recorded.keys.size() / 2;

    Creator creator(a.port());
    creator.create(recorded.seed);
    ASSERT_FALSE(creator.room.empty());
    for (std::size_t i = 0; i < half; ++i) ASSERT_EQ(creator.type(recorded.keys[i]), "") << "key " << i + 1;

    a.kill9();
    // b takes the room once a's lease has run out: the creator comes back
    // with its token, as a client that lost its server does, with back-off.
    const auto killed = std::chrono::steady_clock::now();
    bool back = false;
    while (!back && std::chrono::steady_clock::now() - killed < 10s) {
        back = creator.rejoin(b.port());
        if (!back) std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(back) << b.log();
    EXPECT_EQ(creator.played, half) << "the new server has another number of keys";
    for (std::size_t i = half; i < recorded.keys.size(); ++i)
        ASSERT_EQ(creator.type(recorded.keys[i]), "") << "key " << i + 1 << "; " << b.log();
    EXPECT_NE(b.log().find("room " + creator.room + ": taken over with " + std::to_string(half) + " keys"),
              std::string::npos)
        << b.log();
    expectTheRecordedMatch(redis, creator.room, recorded);
}

TEST(SharedStore, AMatchGoesOnWhenRedisIsRestarted) {
    test::RedisServer redis({.appendOnly = true});
    test::ScratchDir scratch;
    test::ServerProcess a(scratch.file("a"), scratch.file("a.log"), serverArgs(redis, "a"));
    ASSERT_FALSE(a.url().empty());
    const Replay recorded = readReplayFile(kRecorded + ".replay");
    const std::size_t half = recorded.keys.size() / 2;

    Creator creator(a.port());
    creator.create(recorded.seed);
    for (std::size_t i = 0; i < half; ++i) ASSERT_EQ(creator.type(recorded.keys[i]), "") << "key " << i + 1;
    // Down for a moment, then back with its append-only file: the key typed
    // meanwhile waits for it and is taken.
    redis.stop(SIGTERM);
    std::thread restart([&] {
        std::this_thread::sleep_for(700ms);
        redis.restart();
    });
    const std::string first = creator.type(recorded.keys[half]);
    restart.join();
    ASSERT_EQ(first, "") << a.log();
    for (std::size_t i = half + 1; i < recorded.keys.size(); ++i)
        ASSERT_EQ(creator.type(recorded.keys[i]), "") << "key " << i + 1 << "; " << a.log();
    expectTheRecordedMatch(redis, creator.room, recorded);
}

TEST(SharedStore, EveryServerListsThePublicRoomsOfAll) {
    test::RedisServer redis;
    test::ScratchDir scratch;
    test::ServerProcess a(scratch.file("a"), scratch.file("a.log"), serverArgs(redis, "a"));
    test::ServerProcess b(scratch.file("b"), scratch.file("b.log"), serverArgs(redis, "b"));
    ASSERT_FALSE(a.url().empty() || b.url().empty());
    test::RawClient listed(a.port()), hidden(a.port());
    listed.send({{"type", "create"}, {"v", 1}, {"public", true}});
    hidden.send({{"type", "create"}, {"v", 1}});
    auto w = listed.next("welcome");
    ASSERT_TRUE(w && hidden.next("welcome"));
    const std::string room = (*w)["room"];
    // Within a round of a's (a third of a lease), b lists it.
    json list;
    const auto start = std::chrono::steady_clock::now();
    do {
        std::this_thread::sleep_for(200ms);
        list = json::parse(test::httpRequest(b.port(), "/rooms.json").body);
    } while (list["rooms"].empty() && std::chrono::steady_clock::now() - start < 10s);
    ASSERT_EQ(list["rooms"].size(), 1u) << list.dump();
    EXPECT_EQ(list["rooms"][0]["room"], room);
    EXPECT_EQ(list["rooms"][0]["freeSeats"], 3);
    EXPECT_EQ(json::parse(test::httpRequest(a.port(), "/rooms.json").body), list);
}

TEST(SharedStore, OnlyAServerOfTheStoreMayPassAClientsAddressOn) {
    test::RedisServer redis;
    test::ScratchDir scratch;
    test::ServerProcess a(scratch.file("a"), scratch.file("a.log"), serverArgs(redis, "a"));
    ASSERT_FALSE(a.url().empty());
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
    };
    const Case cases[] = {
        {{{"X-Vorx-Relay", "guessed"}, {"X-Vorx-Relay-For", "127.0.0.9"}}, 403},
        {{}, 101},  // a client of its own
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> headers = test::upgradeHeaders();
        headers.insert(headers.end(), c.headers.begin(), c.headers.end());
        EXPECT_EQ(test::httpRequest(a.port(), "/ws", headers, boost::beast::http::verb::get, 1s).status, c.status)
            << c.headers.size() << " headers of the relay";
    }
}

// One client of a room at a seat (0: a watcher), on whichever server it
// reached; it follows every key the room accepts.
struct Member {
    Member(std::uint16_t port, const std::string& room, int seat) : client(port) {
        json join = {{"type", "join"}, {"v", 1}, {"room", room}};
        if (seat == 0)
            join["watch"] = true;
        else
            join["seat"] = seat;
        client.send(join);
        welcome = client.next("welcome", 10s);
    }
    // Reads the room's keys until it has `n` of them.
    bool catchUp(std::size_t n) {
        while (played < n) {
            auto m = client.next("key", 10s);
            if (!m) return false;
            played = (*m)["n"];
        }
        return true;
    }
    test::RawClient client;
    std::optional<json> welcome;
    std::size_t played = 0;
};

TEST(SharedStore, ThreeServersPlayOneMatchWithItsPlayersOnEachOfThem) {
    test::RedisServer redis;
    test::ScratchDir scratch;
    test::ServerProcess a(scratch.file("a"), scratch.file("a.log"), serverArgs(redis, "a"));
    test::ServerProcess b(scratch.file("b"), scratch.file("b.log"), serverArgs(redis, "b"));
    test::ServerProcess c(scratch.file("c"), scratch.file("c.log"), serverArgs(redis, "c"));
    ASSERT_FALSE(a.url().empty() || b.url().empty() || c.url().empty());
    const std::string recordedPath = std::string(VORX_SOURCE_DIR) + "/tests/replays/people_utilities_draw";
    const Replay recorded = readReplayFile(recordedPath + ".replay");

    // Whose each key is: the seats the game asked, from the log of a room
    // where the creator typed every key (its seats nobody took).
    std::vector<int> seats;
    {
        Creator alone(a.port());
        alone.create(recorded.seed);
        for (const std::string& k : recorded.keys) ASSERT_EQ(alone.type(k), "");
        store::RedisConnection conn({"127.0.0.1", static_cast<std::uint16_t>(redis.port())});
        store::RedisRoomStore reader(conn, {"reader"});
        seats = reader.loadRoom(alone.room)->seats;
        ASSERT_EQ(seats.size(), recorded.keys.size());
        ASSERT_NE(std::count(seats.begin(), seats.end(), 3), 0) << "the match has no third person";
    }

    // The room is made on a; its second player reaches b, its third and a
    // watcher reach c. b and c relay them to a.
    Creator creator(a.port());
    creator.create(recorded.seed);
    Member second(b.port(), creator.room, 2), third(c.port(), creator.room, 3), watcher(c.port(), creator.room, 0);
    for (Member* m : {&second, &third, &watcher}) ASSERT_TRUE(m->welcome) << b.log() << c.log();
    EXPECT_EQ((*second.welcome)["seat"], 2);
    EXPECT_EQ((*third.welcome)["seat"], 3);
    EXPECT_EQ((*watcher.welcome)["seat"], 0);
    // The link given through b is the room's link on any server.
    EXPECT_EQ((*second.welcome)["link"], b.url() + "?room=" + creator.room);

    std::chrono::steady_clock::time_point last{};
    for (std::size_t i = 0; i < recorded.keys.size(); ++i) {
        const int seat = seats[i];
        if (seat == 1) {
            ASSERT_EQ(creator.type(recorded.keys[i]), "") << "key " << i + 1;
            continue;
        }
        Member& m = seat == 2 ? second : third;
        ASSERT_TRUE(m.catchUp(i)) << "key " << i + 1;
        std::this_thread::sleep_until(last + 30ms);
        last = std::chrono::steady_clock::now();
        m.client.send({{"type", "key"}, {"key", writeKeyNotation({recorded.keys[i]})}, {"at", i}});
        ASSERT_TRUE(m.catchUp(i + 1)) << "key " << i + 1 << " from seat " << seat;
        creator.played = i + 1;  // the creator reads its echoes as it types its next key
        ASSERT_TRUE(creator.client->next("key", 10s));
    }
    ASSERT_TRUE(watcher.catchUp(recorded.keys.size()));
    for (const json& r : watcher.client.received) EXPECT_NE(r["type"], "refused");

    // The log in Redis: the recorded match, each key from the seat it was
    // asked of, ending where the recording ends.
    store::RedisConnection conn({"127.0.0.1", static_cast<std::uint16_t>(redis.port())});
    store::RedisRoomStore reader(conn, {"reader"});
    std::optional<store::StoredRoom> stored = reader.loadRoom(creator.room);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->seats, seats);
    EXPECT_EQ(std::vector<std::string>(stored->record.keys.begin(), stored->record.keys.end()),
              std::vector<std::string>(recorded.keys.begin(), recorded.keys.end()));
    ScriptOptions o;
    o.seed = recorded.seed;
    o.keys = KeyList(stored->record.keys.begin(), stored->record.keys.end());
    auto run = runScript(o);
    json expected = json::parse(test::readWholeFile(recordedPath + ".state.json"));
    EXPECT_EQ(json::parse(stateJson(*run).dump()), expected);
    std::string hash = test::readWholeFile(recordedPath + ".screen.sha256");
    hash.erase(hash.find_last_not_of(" \n") + 1);
    const auto& px = run->game.screen.pixels;
    EXPECT_EQ(server::sha256Hex(std::string_view(reinterpret_cast<const char*>(px.data()), px.size())), hash);
    EXPECT_EQ(a.log().find("refused"), std::string::npos) << a.log();
}

// A room of the store written out by the server as a replay file: the
// script runner plays it to the very state and screen its client ended on,
// and the file is refused, as the runner's --record is, where it would be
// lost or cannot go.
TEST(SharedStore, AFinishedRoomIsNoLongerServedButEveryServerShowsItToWatchers) {
    test::RedisServer redis;
    test::ScratchDir scratch;
    test::ServerProcess a(scratch.file("a"), scratch.file("a.log"), serverArgs(redis, "a"));
    test::ServerProcess b(scratch.file("b"), scratch.file("b.log"), serverArgs(redis, "b"));
    ASSERT_FALSE(a.url().empty());
    ASSERT_FALSE(b.url().empty());
    // A match its player leaves at the first round's prompt: the game ends.
    const Replay quit = readReplayFile(std::string(VORX_SOURCE_DIR) + "/tests/replays/escape_at_round_prompt.replay");
    Creator creator(a.port());
    creator.create(quit.seed);
    for (const std::string& k : quit.keys) ASSERT_EQ(creator.type(k), "") << a.log();

    store::RedisConnection c({"127.0.0.1", static_cast<std::uint16_t>(redis.port())});
    store::RedisRoomStore reader(c, {"reader"});
    auto finished = [&] {
        std::optional<store::StoredRoom> r = reader.loadRoom(creator.room);
        return r && r->finished;
    };
    for (int i = 0; i < 100 && !finished(); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(finished()) << a.log();
    EXPECT_TRUE(reader.liveRooms().empty());
    EXPECT_TRUE(c.command({"GET", store::keys::owner(creator.room)}).isNil());

    // The other server was never its server; it shows the whole match.
    test::RawClient watcher(b.port());
    watcher.send({{"type", "join"}, {"v", 1}, {"room", creator.room}, {"watch", true}});
    auto w = watcher.next("welcome", 5s);
    ASSERT_TRUE(w) << b.log();
    EXPECT_EQ((*w)["keys"].size(), quit.keys.size());
    EXPECT_EQ(b.log().find("taken over"), std::string::npos) << b.log();
    EXPECT_NE(b.log().find("is over, to watch"), std::string::npos) << b.log();
}

TEST(SharedStore, ARoomIsWrittenOutAsAReplayThatEndsWhereItsClientEnded) {
    test::RedisServer redis;
    test::ScratchDir scratch;
    test::ServerProcess a(scratch.file("a"), scratch.file("a.log"), serverArgs(redis, "a"));
    ASSERT_FALSE(a.url().empty());
    const Replay recorded = readReplayFile(kRecorded + ".replay");
    {
        std::ofstream keys(scratch.file("keys.txt"));
        keys << writeKeyNotation(std::vector<std::string>(recorded.keys.begin(), recorded.keys.end()));
    }
    using test::runCommand, test::shellQuoted;
    const test::CommandResult client =
        runCommand(shellQuoted(VORX_SCRIPT_PATH) + " --new-room " + a.url() + " --seed " + std::to_string(recorded.seed) +
                   " --keys-file " + shellQuoted(scratch.file("keys.txt")) + " --state " +
                   shellQuoted(scratch.file("client.json")) + " --screen " + shellQuoted(scratch.file("client.pgm")) +
                   " 2>/dev/null");
    ASSERT_EQ(client.status, 0) << a.log();
    const std::size_t at = client.out.find("?room=");
    ASSERT_NE(at, std::string::npos) << client.out;
    const std::string room = client.out.substr(at + 6, 16);

    const std::string exportCommand = shellQuoted(VORX_SERVER_PATH) + " --redis " + redis.url() + " --export-room ";
    const std::string out = scratch.file("room.replay");
    const test::CommandResult exported = runCommand(exportCommand + room + " --out " + shellQuoted(out));
    ASSERT_EQ(exported.status, 0) << exported.out;
    EXPECT_NE(exported.out.find(std::to_string(recorded.keys.size()) + " keys written"), std::string::npos)
        << exported.out;
    const Replay file = readReplayFile(out);
    EXPECT_EQ(file.seed, recorded.seed);
    EXPECT_EQ(std::vector<std::string>(file.keys.begin(), file.keys.end()),
              std::vector<std::string>(recorded.keys.begin(), recorded.keys.end()));

    const test::CommandResult replayed =
        runCommand(shellQuoted(VORX_SCRIPT_PATH) + " --replay " + shellQuoted(out) + " --state " +
                   shellQuoted(scratch.file("replay.json")) + " --screen " + shellQuoted(scratch.file("replay.pgm")));
    ASSERT_EQ(replayed.status, 0) << replayed.out;
    const std::string clientState = test::readWholeFile(scratch.file("client.json"));
    ASSERT_FALSE(clientState.empty());
    EXPECT_EQ(test::readWholeFile(scratch.file("replay.json")), clientState);
    EXPECT_EQ(test::readWholeFile(scratch.file("replay.pgm")), test::readWholeFile(scratch.file("client.pgm")));
    // And the client ended where the recorded match ends.
    EXPECT_EQ(json::parse(clientState), json::parse(test::readWholeFile(kRecorded + ".state.json")));

    // Refusals, each one line, leaving the file as it was.
    const std::string before = test::readWholeFile(out);
    std::filesystem::create_directory(scratch.file("folder"));
    struct Refusal {
        std::string args;
        int status;
        const char* says;
    };
    const Refusal refusals[] = {
        {room + " --out " + shellQuoted(out), 2, "exists already"},
        {room + " --out " + shellQuoted(scratch.file("folder")) + " --force", 2, "not a regular file"},
        {room + " --out " + shellQuoted(scratch.file("none/room.replay")), 2, "No such file or directory"},
        {"0000000000000000 --out " + shellQuoted(scratch.file("other.replay")), 1, "not in the store"},
    };
    for (const Refusal& r : refusals) {
        const test::CommandResult got = runCommand(exportCommand + r.args);
        EXPECT_EQ(got.status, r.status) << r.args << ": " << got.out;
        EXPECT_NE(got.out.find(r.says), std::string::npos) << r.args << ": " << got.out;
        EXPECT_EQ(std::count(got.out.begin(), got.out.end(), '\n'), 1) << got.out;
    }
    EXPECT_EQ(test::readWholeFile(out), before);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("other.replay")));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("none")));
    // With --force the file is written again, whole.
    std::ofstream(out) << "not a replay";
    ASSERT_EQ(runCommand(exportCommand + room + " --out " + shellQuoted(out) + " --force").status, 0);
    EXPECT_EQ(test::readWholeFile(out), before);
}

}  // namespace
}  // namespace vorx
