// A runner client against the real server through a relay that cuts its
// line in the middle of a key: the key lost on the way goes again after
// the rejoin, and one the room took (its echo lost) does not. Either way
// the room's file holds every key typed, once, and nothing is refused.

#include <gtest/gtest.h>

#include "client_process.h"
#include "cutting_proxy.h"
#include "host/common/replay_file.h"
#include "server_process.h"
#include "support/key_list_print.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace vorx::test {
namespace {

TEST(OnlineLineCut, AKeyCutOffOnTheWayIsSentAgainAndOneTakenIsNot) {
    // The creator types both names (nobody holds seat 2); the third key,
    // the first "n" of "Ann", is the one cut.
    const std::string keys = "sAnn{Enter}Bob{Enter}";
    const KeyList typed = {"s", "A", "n", "n", "\r", "B", "o", "b", "\r"};
    struct Case {
        const char* what;
        bool frameArrives;
    };
    for (const Case c : {Case{"lost on the way", false}, Case{"taken, its echo lost", true}}) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ServerProcess server(dir.file("rooms"), dir.file("server.log"));
        ASSERT_FALSE(server.url().empty());
        CuttingProxy proxy(server.port(), 3, c.frameArrives);
        ASSERT_NE(proxy.port(), 0);
        ClientProcess runner({"--new-room", "http://127.0.0.1:" + std::to_string(proxy.port()) + "/", "--seed", "41",
                              "--keys", keys, "--state", dir.file("client.json")},
                             dir.file("client.out"), dir.file("client.err"));
        EXPECT_EQ(runner.wait(std::chrono::seconds(30)), 0) << runner.err();
        EXPECT_TRUE(proxy.cut());
        EXPECT_EQ(proxy.connections(), 2) << "the client did not come back once";
        // The cut and the way back, and no refused key (one sent twice, or
        // at the wrong count).
        const std::string at = "http://127.0.0.1:" + std::to_string(proxy.port()) + "/";
        EXPECT_EQ(runner.err(), "vorx-script: lost the server at " + at + ": reconnecting\n" +
                                    "vorx-script: back on the server at " + at + "\n");

        const std::string link = runner.out().substr(0, runner.out().find('\n'));
        const std::size_t code = link.find("room=");
        ASSERT_NE(code, std::string::npos) << runner.out();
        const std::string file = dir.file("rooms/" + link.substr(code + 5, 16) + ".replay");
        EXPECT_EQ(readReplayFile(file).keys, typed);
        CommandResult replay = runCommand(shellQuoted(VORX_SCRIPT_PATH) + " --replay " + shellQuoted(file) +
                                          " --state " + dir.file("replay.json"));
        EXPECT_EQ(replay.status, 0) << replay.out;
        EXPECT_EQ(readWholeFile(dir.file("client.json")), readWholeFile(dir.file("replay.json")));
    }
}

}  // namespace
}  // namespace vorx::test
