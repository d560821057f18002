// The server's command line: the listening address in its two forms, the
// folders, the limits, and one-line refusals for everything else.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/server_options.h"

namespace vorx::server {
namespace {

// Each row goes through parseListen, which either fills in address and port or throws
// ServerUsageError. A null address in the row says that the throw is the expected outcome, so one
// loop checks both kinds.
TEST(ServerOptions, ListenAddressesAndPorts) {
    struct Case {
        const char* text;
        const char* address;  // nullptr: refused
        int port;
        // A fragment the error message must contain, so that a row is refused for its own reason.
        // Accepted rows leave it empty, and it is not read for them unless they throw.
        const char* says;
    };
    // The rows sit on both sides of each limit: port 65535 is taken and 65536 refused, and port 0
    // is valid. Brackets mark an IPv6 address and are not part of the result: "[::1]:9000" gives
    // "::1" and 9000.
    const Case cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", 8080, ""},
        {"0.0.0.0:0", "0.0.0.0", 0, ""},
        {"192.168.1.20:65535", "192.168.1.20", 65535, ""},
        {"[::1]:9000", "::1", 9000, ""},
        {"[::]:0", "::", 0, ""},
        {"127.0.0.1:65536", nullptr, 0, "0 to 65535"},
        {"127.0.0.1:", nullptr, 0, "0 to 65535"},
        {"127.0.0.1:-1", nullptr, 0, "0 to 65535"},
        {"127.0.0.1:80x", nullptr, 0, "0 to 65535"},
        {"127.0.0.1", nullptr, 0, "ADDR:PORT"},
        {"localhost:8080", nullptr, 0, "numeric IPv4"},
        {"256.0.0.1:80", nullptr, 0, "numeric IPv4"},
        {"1.2.3:80", nullptr, 0, "numeric IPv4"},
        {"01.2.3.4:80", nullptr, 0, "numeric IPv4"},
        {"[::1:80", nullptr, 0, "ADDR:PORT"},
        {"[1::2::3]:80", nullptr, 0, "IPv6"},
        {"[zz]:80", nullptr, 0, "IPv6"},
    };
    for (const Case& c : cases) {
        std::string address;
        // Starts at 1, a value no row expects, so a row expecting port 0 fails if parseListen
        // returns without writing the port.
        std::uint16_t port = 1;
        try {
            parseListen(c.text, address, port);
            // Has to be an ASSERT: it leaves the test before the next line would compare a
            // std::string with a null pointer. The rows after a failing one are then not run.
            ASSERT_NE(c.address, nullptr) << c.text << " was taken";
            EXPECT_EQ(address, c.address) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } catch (const ServerUsageError& e) {
            EXPECT_EQ(c.address, nullptr) << c.text << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

TEST(ServerOptions, DefaultsAndOptions) {
    // With no arguments the two folders passed in become dataDir and webDir. This result is kept,
    // and its roomsInMemory is compared further down.
    ServerOptions d = parseServerCommandLine({}, "/data", "/web");
    EXPECT_EQ(d.address, "127.0.0.1");
    EXPECT_EQ(d.port, 8080);
    EXPECT_EQ(d.dataDir, "/data");
    EXPECT_EQ(d.webDir, "/web");
    EXPECT_EQ(d.sync, SyncMode::EveryKey);
    EXPECT_EQ(parseServerCommandLine({"--sync", "interval"}, "", "").sync, SyncMode::Interval);
    EXPECT_EQ(d.upkeep.unloadAfter, std::chrono::seconds(600));
    EXPECT_EQ(d.upkeep.keepDays, 0);
    EXPECT_EQ(d.upkeep.metrics, MetricsAccess::Loopback);

    // Here --data and --web are given, so they must win over the "/data" and "/web" passed as
    // fallbacks.
    ServerOptions o = parseServerCommandLine({"--data", "rooms", "--listen", "0.0.0.0:0", "--web", "page", "--threads",
                                              "2", "--rooms-per-address", "10000", "--connections-per-address", "5000"},
                                             "/data", "/web");
    EXPECT_EQ(o.address, "0.0.0.0");
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.dataDir, "rooms");
    EXPECT_EQ(o.webDir, "page");
    EXPECT_EQ(o.threads, 2);
    EXPECT_EQ(o.roomsPerAddress, 10000u);
    EXPECT_EQ(o.connectionsPerAddress, 5000u);
    // Every value differs from its default, so an option that was parsed but not stored would
    // show. Zero is a valid --unload-after, while the list below has -1 refused.
    ServerOptions u = parseServerCommandLine(
        {"--unload-after", "0", "--keep-days", "30", "--metrics", "any", "--rooms-in-memory", "5"}, "/d", "/w");
    EXPECT_EQ(u.upkeep.roomsInMemory, 5u);
    EXPECT_EQ(d.upkeep.roomsInMemory, 30000u);
    EXPECT_EQ(u.upkeep.unloadAfter, std::chrono::seconds(0));
    EXPECT_EQ(u.upkeep.keepDays, 30);
    EXPECT_EQ(u.upkeep.metrics, MetricsAccess::Any);
    EXPECT_EQ(parseServerCommandLine({"--metrics", "off"}, "/d", "/w").upkeep.metrics, MetricsAccess::Off);
    EXPECT_TRUE(parseServerCommandLine({"--help"}, "", "").help);
    EXPECT_TRUE(parseServerCommandLine({"--version"}, "", "").version);

    // Each row is a whole command line with one fault: a value missing, empty, malformed or out of
    // range, an option given twice or unknown, or a stray word. Keep every row non-empty, since
    // the failure message reads its first element.
    const std::vector<std::vector<std::string>> refused = {
        {"--listen"}, {"--data", ""}, {"--web", ""}, {"--threads", "0"}, {"--threads", "65"},
        {"--rooms-per-address", "x"}, {"--data", "a", "--data", "b"}, {"--port", "1"}, {"extra"},
        {"--sync", "always"}, {"--sync", ""},
        {"--unload-after", "-1"}, {"--unload-after", "10m"}, {"--unload-after", "604801"}, {"--keep-days", ""},
        {"--keep-days", "100001"}, {"--metrics", "public"}, {"--metrics", "Loopback"}, {"--rooms-in-memory", "0"},
    };
    for (const auto& args : refused) {
        try {
            parseServerCommandLine(args, "/data", "/web");
            // Records the failure without throwing or returning, so the remaining rows still run.
            ADD_FAILURE() << args.front() << " was taken";
        } catch (const ServerUsageError& e) {
            // Only the form of the message is checked here, not its wording: it must fit on one
            // line.
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
        }
    }
}

TEST(ServerOptions, AnExportNeedsTheStoreAFileAndNothingOfAServingServer) {
    ServerOptions o = parseServerCommandLine(
        {"--redis", "redis://127.0.0.1:7000", "--export-room", "0123abcd", "--out", "room.replay", "--force"}, "/d", "/w");
    EXPECT_EQ(o.exportRoom, "0123abcd");
    EXPECT_EQ(o.exportFile, "room.replay");
    EXPECT_TRUE(o.force);
    EXPECT_FALSE(parseServerCommandLine({"--redis", "redis://h:1", "--export-room", "ab", "--out", "f"}, "/d", "/w").force);
    // An empty exportRoom is how the options say that no export was asked for.
    EXPECT_TRUE(parseServerCommandLine({}, "/d", "/w").exportRoom.empty());

    // Put in front of the rows marked withStore, so that they are refused for the fault they show
    // and not for a missing --redis.
    const std::vector<std::string> store = {"--redis", "redis://127.0.0.1:7000"};
    struct Case {
        std::vector<std::string> args;
        bool withStore;
        const char* says;
    };
    // The last six rows are complete exports with a serving option added, and the message must
    // name that option. For the TLS pair it is --tls-cert that is named.
    const Case refused[] = {
        {{"--export-room", "ab", "--out", "f"}, false, "give --redis too"},
        {{"--export-room", "ab"}, true, "needs --out FILE"},
        {{"--out", "f"}, true, "give --export-room too"},
        {{"--force"}, false, "--force only applies to --export-room"},
        {{"--export-room", "AB", "--out", "f"}, true, "room's code"},
        {{"--export-room", "a:b", "--out", "f"}, true, "room's code"},
        {{"--export-room", "", "--out", "f"}, true, "room's code"},
        {{"--export-room", std::string(65, 'a'), "--out", "f"}, true, "room's code"},
        {{"--export-room", "ab", "--out", ""}, true, "--out needs a file"},
        {{"--export-room", "ab", "--out", "f", "--force", "--force"}, true, "given twice"},
        {{"--export-room", "ab", "--out", "f", "--listen", "127.0.0.1:0"}, true, "no --listen"},
        {{"--export-room", "ab", "--out", "f", "--node-name", "n"}, true, "no --node-name"},
        {{"--export-room", "ab", "--out", "f", "--node-url", "http://h:1"}, true, "no --node-url"},
        {{"--export-room", "ab", "--out", "f", "--tls-cert", "c", "--tls-key", "k"}, true, "no --tls-cert"},
        {{"--export-room", "ab", "--out", "f", "--keep-days", "3"}, true, "no --keep-days"},
        {{"--export-room", "ab", "--out", "f", "--metrics", "off"}, true, "no --metrics"},
    };
    for (const Case& c : refused) {
        std::vector<std::string> args = c.args;
        if (c.withStore) args.insert(args.begin(), store.begin(), store.end());
        try {
            parseServerCommandLine(args, "/d", "/w");
            ADD_FAILURE() << testing::PrintToString(args) << " was taken";
        } catch (const ServerUsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
        }
    }
}

// The first argument is the XDG data folder, the second the home folder. An absolute first one
// wins and gets "/vorx/rooms" appended; otherwise the path is built under the home folder's
// ".local/share".
TEST(ServerOptions, TheDataFolderFollowsTheXdgRule) {
    EXPECT_EQ(defaultDataDir("/x/data", "/home/ann"), "/x/data/vorx/rooms");
    // A relative XDG_DATA_HOME is to be ignored.
    EXPECT_EQ(defaultDataDir("data", "/home/ann"), "/home/ann/.local/share/vorx/rooms");
    // Empty and null both count as unset, so each falls back to the home folder.
    EXPECT_EQ(defaultDataDir("", "/home/ann"), "/home/ann/.local/share/vorx/rooms");
    EXPECT_EQ(defaultDataDir(nullptr, "/home/ann"), "/home/ann/.local/share/vorx/rooms");
    // With neither folder known the result is a relative path, which depends on the directory the
    // process runs in.
    EXPECT_EQ(defaultDataDir(nullptr, nullptr), "vorx-rooms");
}

}  // namespace
}  // namespace vorx::server
