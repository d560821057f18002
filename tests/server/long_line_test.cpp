// Runner clients against the real server on 127.0.0.1, one of them through
// a relay that makes its line long (150 ms there and back) or cuts it. The
// far player's keys take effect at once and go many at a time; a key the
// room refuses in the middle of a name takes the keys played after it with
// it, and the client plays the room's log again; a cut line is seen as
// dead and opened again, and the run goes on with the keys typed meanwhile.
// Every client ends on the screen and state of the room's replay.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client_process.h"
#include "delaying_proxy.h"
#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "server_process.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace vorx::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAnn = "sAnn{Enter}x{Enter}45{Enter}50{Enter}{Enter}45{Enter}55{Enter}{Enter}40{Enter}60{Enter}";
constexpr const char* kBob = "Bob{Enter}{Enter}60{Enter}40{Enter}{Enter}65{Enter}45{Enter}{Enter}70{Enter}50{Enter}";

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return done();
}

class LongLine : public ::testing::Test {
protected:
    ScratchDir dir;
    ServerProcess server{dir.file("rooms"), dir.file("server.log")};
    std::string link, rejoin;

    // A room whose creator has typed nothing yet (it ends at the title).
    void makeRoom(std::uint32_t seed) {
        CommandResult r = runCommand(shellQuoted(VORX_SCRIPT_PATH) + " --new-room " + server.url() + " --seed " +
                                     std::to_string(seed) + " 2>/dev/null");
        ASSERT_EQ(r.status, 0);
        const std::size_t end = r.out.find('\n');
        ASSERT_NE(end, std::string::npos) << r.out;
        link = r.out.substr(0, end);
        rejoin = r.out.substr(end + 1, r.out.find('\n', end + 1) - end - 1);
        ASSERT_EQ(rejoin.rfind(link + "&seat=1&token=", 0), 0u) << r.out;
    }
    // `l` reached through the relay on `port`.
    std::string through(const std::string& l, std::uint16_t port) const {
        const std::string base = server.url();
        return "http://127.0.0.1:" + std::to_string(port) + "/" + l.substr(base.size());
    }
    std::unique_ptr<ClientProcess> client(const std::string& name, std::vector<std::string> args) {
        args.insert(args.end(), {"--state", dir.file(name + ".json"), "--screen", dir.file(name + ".pgm")});
        return std::make_unique<ClientProcess>(args, dir.file(name + ".out"), dir.file(name + ".err"));
    }
    std::string roomFile() const { return dir.file("rooms/" + link.substr(link.find("room=") + 5, 16) + ".replay"); }
    KeyList roomKeys() const {
        try {
            return readReplayFile(roomFile()).keys;
        } catch (const ReplayError&) {
            return {};
        }
    }
    bool logHas(const std::string& text) const { return server.log().find(text) != std::string::npos; }
    // Both clients end on the room's replay, screen and state.
    void expectSameAsRoom(const std::vector<std::string>& names) {
        CommandResult r = runCommand(shellQuoted(VORX_SCRIPT_PATH) + " --replay " + shellQuoted(roomFile()) +
                                     " --state " + dir.file("replay.json") + " --screen " + dir.file("replay.pgm"));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string state = readWholeFile(dir.file("replay.json")), screen = readWholeFile(dir.file("replay.pgm"));
        for (const std::string& n : names) {
            EXPECT_EQ(readWholeFile(dir.file(n + ".json")), state) << n;
            EXPECT_TRUE(readWholeFile(dir.file(n + ".pgm")) == screen) << n << ": the screens differ";
        }
    }
};

// Ann at 0 ms, Bob at 150 ms. Bob's second key, the "o" of his name,
// reaches the room at a count it cannot take: it is refused, and "b" and
// Enter, played ahead of it and on their way, go with it. Bob's game goes
// back to the room's log; his next key ends the name as the room has it.
TEST_F(LongLine, TwoPlayersAtZeroAndAFarOneEndOnTheRoomsGameThroughARefusalMidName) {
    makeRoom(2026);
    ASSERT_FALSE(link.empty());
    DelayingProxy far(server.port(), 75);
    ASSERT_NE(far.port(), 0);
    far.refuseKeyMessage(2);
    auto bob = client("bob", {"--join", through(link, far.port()), "--seat", "2", "--linger", "8", "--keys", kBob});
    ASSERT_TRUE(waitUntil([&] { return logHas("seat 2 joined"); })) << server.log();
    auto ann = client("ann", {"--join", rejoin, "--linger", "8", "--keys", kAnn});
    EXPECT_EQ(ann->wait(), 0) << ann->err();
    EXPECT_EQ(bob->wait(), 0) << bob->err();
    EXPECT_NE(bob->err().find("was refused"), std::string::npos) << "the refusal was not said: " << bob->err();

    const KeyList keys = roomKeys();
    ASSERT_GT(keys.size(), 12u) << "the match did not get going: " << server.log();
    // "sAnn\r", Bob's "B", then what Bob typed after the refused three.
    EXPECT_EQ(keys.first(7), (KeyList{"s", "A", "n", "n", "\r", "B", "\r"}));
    // Bob's keys went many at a time: the name's four were on the line at once.
    EXPECT_GE(far.mostKeysInFlight(), 3);
    expectSameAsRoom({"ann", "bob"});
}

// Bob's line is cut for 8 s at Ann's wait, longer than a dead line takes
// to be seen: his client gives the stalled connection up and opens
// another once the line is back (without the keepalive the old one would
// simply go on). His 6 s of patience for Ann's key do not run out while
// his own line is down (seen dead within 5 s), and the match goes on to
// the end of the keys.
TEST_F(LongLine, ACutLineIsGivenUpAndOpenedAgainAndTheMatchGoesOn) {
    makeRoom(2026);
    ASSERT_FALSE(link.empty());
    DelayingProxy cut(server.port(), 10);
    ASSERT_NE(cut.port(), 0);
    auto bob = client("bob", {"--join", through(link, cut.port()), "--seat", "2", "--linger", "6", "--keys", kBob});
    ASSERT_TRUE(waitUntil([&] { return logHas("seat 2 joined"); })) << server.log();
    // Ann types up to her first turn and holds there until the line is back.
    auto annStart = client("ann1", {"--join", rejoin, "--linger", "8", "--keys", "sAnn{Enter}"});
    EXPECT_EQ(annStart->wait(), 0) << annStart->err();
    ASSERT_TRUE(waitUntil([&] { return roomKeys().size() == 9; })) << "Bob's name did not come";
    cut.hold(true);
    std::this_thread::sleep_for(8s);
    cut.hold(false);
    auto ann = client("ann", {"--join", rejoin, "--linger", "8",
                              "--keys", std::string(kAnn).substr(std::string("sAnn{Enter}").size())});
    EXPECT_EQ(ann->wait(), 0) << ann->err();
    EXPECT_EQ(bob->wait(), 0) << bob->err();
    EXPECT_GE(cut.connections(), 2) << "the dead line was never given up";
    EXPECT_TRUE(logHas("seat 2 rejoined")) << server.log();
    EXPECT_EQ(roomKeys().size(), parseKeyNotation(kAnn).size() + parseKeyNotation(kBob).size());
    expectSameAsRoom({"ann", "bob"});
}

}  // namespace
}  // namespace vorx::test
