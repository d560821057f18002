// Whole matches played online by runner clients against the real server on
// 127.0.0.1: two, three and four players, each typing only its own seat's
// keys; a client killed with SIGKILL in the middle of the match and back
// with its token; the server killed and restarted under its clients; a
// spectator who joins in the middle; a client whose game is made to differ.
// Every client's final screen and state must equal each other's and those
// of vorx-script --replay of the room's file.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "host/net/beast_transport.h"
#include "host/script/script_output.h"
#include "client_process.h"
#include "seated_keys.h"
#include "shell/shell.h"
#include "server_process.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace vorx::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using tools::SeatedKey;

std::string notation(const std::vector<std::string>& keys) { return writeKeyNotation(keys); }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return done();
}

// What a run left: its state (as JSON text) and screen (PGM bytes).
struct Final {
    std::string state, screen;
};

class OnlineMatch : public ::testing::Test {
protected:
    ScratchDir dir;
    std::unique_ptr<ServerProcess> server = std::make_unique<ServerProcess>(dir.file("rooms"), dir.file("server.log"));
    int clients = 0;

    // Makes a room with a runner that types nothing: it ends at the title,
    // the creator's first wait. Gives the link and the creator's rejoin link.
    std::pair<std::string, std::string> makeRoom(std::uint32_t seed) {
        CommandResult r = runCommand(shellQuoted(VORX_SCRIPT_PATH) + " --new-room " + server->url() + " --seed " +
                                     std::to_string(seed) + " 2>/dev/null");
        std::vector<std::string> l = lines(r.out);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(l.size(), 2u) << r.out;
        if (l.size() != 2) return {};
        EXPECT_EQ(l[0].rfind(server->url() + "?room=", 0), 0u) << l[0];
        EXPECT_EQ(l[1].rfind(l[0] + "&seat=1&token=", 0), 0u) << l[1];
        return {l[0], l[1]};
    }
    std::string roomFile(const std::string& link) const {
        return dir.file("rooms/" + link.substr(link.find("room=") + 5, 16) + ".replay");
    }
    // A client in the background; its outputs are NAME.json and NAME.pgm.
    std::unique_ptr<ClientProcess> client(const std::string& name, std::vector<std::string> args) {
        args.insert(args.end(), {"--state", dir.file(name + ".json"), "--screen", dir.file(name + ".pgm")});
        return std::make_unique<ClientProcess>(args, dir.file(name + ".out"), dir.file(name + ".err"));
    }
    Final finalOf(const std::string& name) const {
        return {readWholeFile(dir.file(name + ".json")), readWholeFile(dir.file(name + ".pgm"))};
    }
    Final replayOf(const std::string& link) {
        CommandResult r = runCommand(shellQuoted(VORX_SCRIPT_PATH) + " --replay " + shellQuoted(roomFile(link)) +
                                     " --state " + dir.file("replay.json") + " --screen " + dir.file("replay.pgm"));
        EXPECT_EQ(r.status, 0) << r.out;
        return finalOf("replay");
    }
    bool logHas(const std::string& text) const { return server->log().find(text) != std::string::npos; }
    // The room's own line of the server's log.
    bool roomLogHas(const std::string& link, const std::string& text) const {
        return logHas("room " + link.substr(link.find("room=") + 5, 16) + ": " + text);
    }
    std::size_t keysInRoom(const std::string& link) const {
        try {
            return readReplayFile(roomFile(link)).keys.size();
        } catch (const ReplayError&) {
            return 0;
        }
    }
};

void expectSame(const Final& a, const Final& b, const std::string& what) {
    EXPECT_FALSE(a.state.empty()) << what;
    EXPECT_EQ(a.screen.size(), 15 + 64000u) << what;
    EXPECT_EQ(a.state, b.state) << what;
    EXPECT_TRUE(a.screen == b.screen) << what << ": the screens differ";
}

// The number of a seat's keys among the first `n` keys of the match.
std::size_t seatKeysAmong(const std::vector<SeatedKey>& keys, int seat, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n && i < keys.size(); ++i) count += keys[i].seat == seat;
    return count;
}

std::vector<std::string> tail(const std::vector<std::string>& keys, std::size_t from) {
    return {keys.begin() + static_cast<std::ptrdiff_t>(std::min(from, keys.size())), keys.end()};
}

TEST_F(OnlineMatch, TwoThreeAndFourPlayersEndOnTheSameScreenAsTheRoomsReplay) {
    for (int players = 2; players <= 4; ++players) {
        SCOPED_TRACE(std::to_string(players) + " players");
        const Settings options = tools::peopleOnly(players, 1);
        const std::uint32_t seed = 300 + static_cast<std::uint32_t>(players);
        std::vector<SeatedKey> keys = tools::seatedMatchKeys(seed, options);
        // References, not a structured binding: clang 14 lets no lambda capture one.
        const auto room = makeRoom(seed);
        const std::string& link = room.first;
        const std::string& rejoin = room.second;
        ASSERT_FALSE(link.empty());
        // Everyone is seated before the creator starts the match, so that no
        // seat's keys fall to the creator for want of its player.
        std::vector<std::unique_ptr<ClientProcess>> joiners;
        for (int s = 2; s <= players; ++s) {
            // A few seconds of patience while the others type, on a busy machine too.
            joiners.push_back(client("seat" + std::to_string(s), {"--join", link, "--seat", std::to_string(s), "--linger",
                                                                  "4", "--keys", notation(tools::keysOfSeat(keys, s))}));
            ASSERT_TRUE(waitUntil([&] { return roomLogHas(link, "seat " + std::to_string(s) + " joined"); }))
                << server->log();
        }
        auto creator = client("seat1", {"--join", rejoin, "--keys", notation(tools::keysOfSeat(keys, 1))});
        EXPECT_EQ(creator->wait(), 0) << creator->err();
        for (auto& j : joiners) {
            EXPECT_EQ(j->wait(), 0) << j->err();
            EXPECT_TRUE(j->err().empty()) << j->err();
        }
        EXPECT_EQ(keysInRoom(link), keys.size()) << server->log().substr(server->log().size() > 600 ? server->log().size() - 600 : 0);
        EXPECT_TRUE(creator->err().empty()) << creator->err();
        Final replay = replayOf(link);
        EXPECT_NE(replay.state.find("\"ended\": \"waiting-for-key\""), std::string::npos);
        for (int s = 1; s <= players; ++s) expectSame(finalOf("seat" + std::to_string(s)), replay, "seat " + std::to_string(s));
    }
}

TEST_F(OnlineMatch, AClientKilledMidMatchComesBackWithItsTokenAndASpectatorCatchesUp) {
    const Settings options = tools::peopleOnly(2, 1);
    const std::uint32_t seed = 411;
    std::vector<SeatedKey> keys = tools::seatedMatchKeys(seed, options);
    const std::vector<std::string> one = tools::keysOfSeat(keys, 1), two = tools::keysOfSeat(keys, 2);
    auto [link, rejoin] = makeRoom(seed);
    ASSERT_FALSE(link.empty());
    // Seat 2 waits a long time for news, so it is still there, in the
    // middle of the match, when it is killed.
    auto second = client("early2", {"--join", link, "--keys", notation(two), "--linger", "60"});
    ASSERT_TRUE(waitUntil([&] { return logHas("seat 2 joined"); }));
    // The creator types half of its keys and stops there, at its own wait.
    const std::size_t half = one.size() / 2;
    auto first = client("early1", {"--join", rejoin, "--keys", notation({one.begin(), one.begin() + half})});
    EXPECT_EQ(first->wait(), 0) << first->err();
    std::size_t played = keysInRoom(link);
    EXPECT_GT(played, 0u);
    EXPECT_LT(played, keys.size());
    std::string secondLinks = second->out();
    second->kill9();
    ASSERT_TRUE(waitUntil([&] { return logHas("seat 2 left"); }));
    std::vector<std::string> l = lines(secondLinks);
    ASSERT_EQ(l.size(), 2u) << secondLinks;
    // A spectator joins in the middle of the match.
    auto watcher = client("watcher", {"--join", link, "--watch", "--linger", "3"});
    ASSERT_TRUE(waitUntil([&] { return logHas("a watcher joined"); }));
    // Seat 2 comes back with its token and the keys it had not played.
    auto back = client("seat2", {"--join", l[1], "--keys", notation(tail(two, seatKeysAmong(keys, 2, played)))});
    ASSERT_TRUE(waitUntil([&] { return logHas("seat 2 rejoined"); }));
    auto rest = client("seat1", {"--join", rejoin, "--keys", notation(tail(one, half))});
    EXPECT_EQ(rest->wait(), 0) << rest->err();
    EXPECT_EQ(back->wait(), 0) << back->err();
    EXPECT_EQ(watcher->wait(), 0) << watcher->err();
    EXPECT_EQ(keysInRoom(link), keys.size());
    Final replay = replayOf(link);
    expectSame(finalOf("seat1"), replay, "the creator");
    expectSame(finalOf("seat2"), replay, "seat 2, back");
    expectSame(finalOf("watcher"), replay, "the spectator");
    EXPECT_EQ(lines(back->out()), l) << "a rejoin keeps its seat and token";
}

TEST_F(OnlineMatch, AServerKilledAndRestartedBringsTheRoomBackToItsClients) {
    const Settings options = tools::peopleOnly(2, 1);
    const std::uint32_t seed = 512;
    std::vector<SeatedKey> keys = tools::seatedMatchKeys(seed, options);
    const std::vector<std::string> one = tools::keysOfSeat(keys, 1), two = tools::keysOfSeat(keys, 2);
    auto [link, rejoin] = makeRoom(seed);
    ASSERT_FALSE(link.empty());
    auto second = client("seat2", {"--join", link, "--keys", notation(two), "--linger", "5"});
    ASSERT_TRUE(waitUntil([&] { return logHas("seat 2 joined"); }));
    const std::size_t half = one.size() / 2;
    auto first = client("early1", {"--join", rejoin, "--keys", notation({one.begin(), one.begin() + half})});
    EXPECT_EQ(first->wait(), 0) << first->err();
    const std::size_t played = keysInRoom(link);
    EXPECT_GT(played, 0u);
    const std::string port = std::to_string(server->port());
    server->kill9();
    // The same port again: seat 2 finds the server where it left it.
    server = std::make_unique<ServerProcess>(dir.file("rooms"), dir.file("server.log"),
                                             std::vector<std::string>{"--listen", "127.0.0.1:" + port});
    ASSERT_FALSE(server->url().empty());
    // The room is read from its file on its first join, seat 2's.
    ASSERT_TRUE(waitUntil([&] { return logHas("seat 2 rejoined"); }, 30s)) << server->log();
    EXPECT_TRUE(logHas("brought back with " + std::to_string(played) + " keys")) << server->log();
    auto rest = client("seat1", {"--join", rejoin, "--keys", notation(tail(one, half))});
    EXPECT_EQ(rest->wait(), 0) << rest->err();
    EXPECT_EQ(second->wait(), 0) << second->err();
    EXPECT_EQ(keysInRoom(link), keys.size()) << "asked at the end: seat " << keys[keysInRoom(link)].seat << "\n"
                                             << server->log().substr(server->log().size() - 800);
    Final replay = replayOf(link);
    expectSame(finalOf("seat1"), replay, "the creator");
    expectSame(finalOf("seat2"), replay, "seat 2, through the restart");
}

TEST_F(OnlineMatch, AClientMadeToDifferIsCaughtAndSetRight) {
    const Settings options = tools::peopleOnly(2, 1);
    const std::uint32_t seed = 613;
    std::vector<SeatedKey> keys = tools::seatedMatchKeys(seed, options);
    auto [link, rejoin] = makeRoom(seed);
    ASSERT_FALSE(link.empty());
    // The creator types for seat 2 too (nobody holds it), in this process,
    // with its game changed once after the first turn: one more dollar.
    std::vector<std::string> all;
    for (const SeatedKey& k : keys) all.push_back(k.key);
    ScriptOptions o;
    o.keys = KeyList(all.begin(), all.end());
    ScriptRoom room;
    room.plan.link = rejoin;
    room.openLine = [](const online::RoomLink& at, const online::LineOptions&) {
        return std::make_unique<BeastTransport>(at.host, at.port, true);
    };
    o.room = room;
    bool changed = false;
    o.program = [&changed](Game& g) {
        std::function<void()> before = g.afterTurn;
        g.afterTurn = [&changed, &g, before] {
            if (!changed) {
                changed = true;
                addCash(g.state.tanks[1], 1);
            }
            if (before) before();
        };
        runProgram(g);
    };
    std::unique_ptr<ScriptRun> run = runScript(o);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(run->roomError.empty()) << run->roomError;
    EXPECT_TRUE(waitUntil([&] { return logHas("seat 1 is out of step at key "); })) << server->log();
    EXPECT_EQ(keysInRoom(link), keys.size());
    Final replay = replayOf(link);
    EXPECT_EQ(stateJson(*run).dump(2) + "\n", replay.state) << "the client was set right";
    EXPECT_TRUE(pgmImage(run->game.screen) == replay.screen);
}

}  // namespace
}  // namespace vorx::test
