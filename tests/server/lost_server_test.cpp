// Runner clients whose server goes away under them, on 127.0.0.1: behind a
// small TCP front (as a balancer stands before servers), the server is
// killed while the client is in the middle of its keys. Brought back on the
// same data folder, it serves the room again and the client ends where the
// unbroken run ends; never back, the client gives up with its own status
// and one line; back without the room, the client ends at the refusal,
// asking once. A client that waits for another seat does not take the
// silence of a lost server for the end of the match.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "client_process.h"
#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "seated_keys.h"
#include "server_process.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"
#include "tcp_balancer.h"

namespace vorx::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return done();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Every key of a two-player match, all typed by the room's creator (it
// types for the seat nobody has taken).
struct Match {
    static constexpr std::uint32_t kSeed = 733;
    std::vector<std::string> keys;
    Match() {
        for (const tools::SeatedKey& k : tools::seatedMatchKeys(kSeed, tools::peopleOnly(2, 1))) keys.push_back(k.key);
    }
    std::string notation() const { return writeKeyNotation(keys); }
};

class LostServer : public ::testing::Test {
protected:
    ScratchDir dir;
    std::unique_ptr<ServerProcess> server = startServer();
    TcpBalancer front{server->port()};
    const std::string frontUrl = "http://127.0.0.1:" + std::to_string(front.port()) + "/";

    std::unique_ptr<ServerProcess> startServer() {
        return std::make_unique<ServerProcess>(dir.file("rooms"), dir.file("server.log"));
    }
    // A runner that makes a room through the front and types `keys`; its
    // outputs are NAME.json and NAME.pgm.
    std::unique_ptr<ClientProcess> creator(const std::string& name, const std::string& keys,
                                           const std::string& reconnectFor) {
        return std::make_unique<ClientProcess>(
            std::vector<std::string>{"--new-room", frontUrl, "--seed", std::to_string(Match::kSeed), "--keys", keys,
                                     "--reconnect-for", reconnectFor, "--state", dir.file(name + ".json"), "--screen",
                                     dir.file(name + ".pgm")},
            dir.file(name + ".out"), dir.file(name + ".err"));
    }
    // Held at its `n`-th key, the server behind the front is killed: the
    // client is surely in the middle of its keys.
    void killServerAtKey(int n) {
        front.holdAtKey(n);
        ASSERT_TRUE(waitUntil([&] { return front.held(); })) << server->log();
        front.setBackend(0);
        server->kill9();
    }
    std::string roomFile(const ClientProcess& c) const {
        const std::string link = c.out().substr(0, c.out().find('\n'));
        return link.find("room=") == std::string::npos ? ""
                                                          : dir.file("rooms/" + link.substr(link.find("room=") + 5, 16) + ".replay");
    }
    std::string lostLine() const { return "vorx-script: lost the server at " + frontUrl + ": reconnecting"; }
};

TEST_F(LostServer, ThroughABalancerTheClientOutlivesItsServerAndEndsAsTheUnbrokenRun) {
    ASSERT_NE(front.port(), 0);
    const Match match;
    auto client = creator("client", match.notation(), "60");
    killServerAtKey(static_cast<int>(match.keys.size() / 2));
    // A while with no server behind the front: each attempt is closed at once.
    const int before = front.connections();
    std::this_thread::sleep_for(1500ms);
    EXPECT_GE(front.connections(), before + 2) << "the client did not keep trying";
    server = startServer();
    ASSERT_FALSE(server->url().empty());
    front.setBackend(server->port());

    EXPECT_EQ(client->wait(60s), 0) << client->err();
    EXPECT_EQ(lines(client->err()), (std::vector<std::string>{lostLine(), "vorx-script: back on the server at " + frontUrl}));
    EXPECT_EQ(readReplayFile(roomFile(*client)).keys, KeyList(match.keys.begin(), match.keys.end()));
    CommandResult local = runCommand(shellQuoted(VORX_SCRIPT_PATH) + " --seed " + std::to_string(Match::kSeed) +
                                     " --keys " + shellQuoted(match.notation()) + " --state " + dir.file("local.json") +
                                     " --screen " + dir.file("local.pgm"));
    ASSERT_EQ(local.status, 0) << local.out;
    EXPECT_EQ(readWholeFile(dir.file("client.json")), readWholeFile(dir.file("local.json")));
    EXPECT_TRUE(readWholeFile(dir.file("client.pgm")) == readWholeFile(dir.file("local.pgm"))) << "the screens differ";
}

TEST_F(LostServer, AServerThatNeverComesBackEndsTheClientWithStatusFourAndOneLine) {
    ASSERT_NE(front.port(), 0);
    const Match match;
    auto client = creator("client", match.notation(), "2");
    killServerAtKey(20);
    const auto killed = Clock::now();
    EXPECT_EQ(client->wait(30s), 4) << client->err();
    const auto took = Clock::now() - killed;
    EXPECT_GE(took, 2s) << "gave up before its --reconnect-for";
    EXPECT_LT(took, 10s);
    std::vector<std::string> said = lines(client->err());
    ASSERT_EQ(said.size(), 2u) << client->err();
    EXPECT_EQ(said[0], lostLine());
    EXPECT_EQ(said[1].rfind("vorx-script: gave up: no line to the server at " + frontUrl + " for 2 s: cannot reach ", 0), 0u)
        << said[1];
    // The outputs hold the run as it stood: at the key it could not send.
    EXPECT_NE(readWholeFile(dir.file("client.json")).find("\"ended\": \"waiting-for-key\""), std::string::npos);

    // Never reached at all: only the line that gives up.
    auto never = creator("never", "s", "1");
    EXPECT_EQ(never->wait(30s), 4) << never->err();
    said = lines(never->err());
    ASSERT_EQ(said.size(), 1u) << never->err();
    EXPECT_EQ(said[0].rfind("vorx-script: gave up: no line to the server at " + frontUrl + " for 1 s", 0), 0u) << said[0];
    EXPECT_EQ(never->out(), "");
}

TEST_F(LostServer, AClientWaitingForAnotherSeatDoesNotLingerOutWhileTheLineIsDown) {
    // The creator types nothing: the match waits at the title for seat 1,
    // and seat 2 waits for it, lingering 3 s without news.
    auto made = creator("maker", "", "5");
    ASSERT_EQ(made->wait(30s), 0) << made->err();
    const std::string link = made->out().substr(0, made->out().find('\n'));
    ASSERT_NE(link.find("room="), std::string::npos) << made->out();
    ClientProcess second({"--join", link, "--linger", "3", "--reconnect-for", "5"}, dir.file("second.out"),
                         dir.file("second.err"));
    ASSERT_TRUE(waitUntil([&] { return server->log().find("seat 2 joined") != std::string::npos; })) << server->log();
    front.setBackend(0);
    server->kill9();
    const auto killed = Clock::now();
    EXPECT_EQ(second.wait(30s), 4) << second.err();
    EXPECT_GE(Clock::now() - killed, 5s) << "the linger ended a run whose line was down";
    std::vector<std::string> said = lines(second.err());
    ASSERT_EQ(said.size(), 2u) << second.err();
    EXPECT_EQ(said[0], lostLine());
    EXPECT_EQ(said[1].rfind("vorx-script: gave up: ", 0), 0u) << said[1];
}

TEST_F(LostServer, AServerBackWithoutTheRoomEndsTheClientAtOneRefusal) {
    ASSERT_NE(front.port(), 0);
    const Match match;
    auto client = creator("client", match.notation(), "60");
    killServerAtKey(20);
    // The store lost the room while its server was down.
    const std::string file = roomFile(*client);
    ASSERT_FALSE(file.empty()) << client->out();
    ASSERT_TRUE(std::filesystem::remove(file));
    server = startServer();
    ASSERT_FALSE(server->url().empty());
    front.setBackend(server->port());

    EXPECT_EQ(client->wait(30s), 2) << client->err();
    EXPECT_EQ(lines(client->err()), (std::vector<std::string>{lostLine(), "vorx-script: the room server refused: no such room"}));
    // It asked once, not again and again until the server locks it out.
    std::size_t refusals = 0;
    for (const std::string& line : lines(server->log()))
        refusals += line.find("refused a join") != std::string::npos && line.find("no such room") != std::string::npos;
    EXPECT_EQ(refusals, 1u) << server->log();
}

}  // namespace
}  // namespace vorx::test
