// The real server against clients that try to make it hold memory or
// spin: spectators that never read and ask for the whole log again and
// again, more connections than it may open files; and what keeps its
// memory to the rooms in use: rooms left alone leave memory and come back
// on their next join, finished ones leave at once, old ones leave the disk;
// a room past the keys a room takes; the metrics a host scrapes.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "server/tls/secrets.h"
#include "http_request.h"
#include "raw_client.h"
#include "seated_keys.h"
#include "server/file_room_store.h"
#include "server/upkeep_options.h"
#include "server_process.h"
#include "silent_client.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace vorx::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

const std::string kToken(32, '7');

// The sanitizers' allocator keeps what is freed a while and dwarfs what is
// measured here (g++ and clang say they are on in different ways): under
// them the attacks are made and survived, and memory is not compared.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif
#else
constexpr bool kMemoryMeasured = true;
#endif

// A room's file as the server writes it, `keys` accepted so far, seat 1
// held with kToken.
void writeRoom(const std::string& data, const std::string& code, std::uint32_t seed,
               const std::vector<std::string>& keys) {
    // Each key is synced on its own by default: a fixture of 100,000 keys
    // would spend most of its test in fdatasync. The store syncs them all
    // when it closes.
    server::FileRoomStore store(data, server::SyncMode::Interval);
    server::RoomRecord r;
    r.code = code;
    r.seed = seed;
    r.tokenHashes[0] = server::sha256Hex(kToken);
    r.keys = keys;
    store.create(r);
}

json joinSeat1(const std::string& room) { return {{"type", "join"}, {"v", 1}, {"room", room}, {"seat", 1}, {"token", kToken}}; }
json watch(const std::string& room) { return {{"type", "join"}, {"v", 1}, {"room", room}, {"watch", true}}; }

// The server's resident memory, in MB, from /proc.
double residentMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    ADD_FAILURE() << "no VmRSS for " << pid;
    return 0;
}

double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
        if (i == 14 || i == 15) ticks += std::stod(f);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string metrics(const ServerProcess& server) {
    return httpRequest(server.port(), "/metrics").body;
}

// The value of one sample line of the metrics ("NAME VALUE"), -1 when missing.
double sampleOf(const std::string& text, const std::string& name) {
    std::size_t at = text.find("\n" + name + " ");
    if (at == std::string::npos) return -1;
    return std::stod(text.substr(at + name.size() + 2));
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST(ServerLimits, SpectatorsThatNeverReadButAskForResyncsCostBoundedMemoryGivenBackAfter) {
    ScratchDir dir;
    // A long room: 90,000 keys the title ignores, a welcome of 720 KB.
    const std::string room = "0000000000a77ac0";
    const std::uint64_t typed = 90000;
    writeRoom(dir.file("rooms"), room, 99, std::vector<std::string>(typed, "x"));
    ServerProcess server(dir.file("rooms"), dir.file("server.log"));
    ASSERT_FALSE(server.url().empty());
    RawClient owner(server.port());
    owner.send(joinSeat1(room));
    ASSERT_TRUE(owner.next("welcome", 20s)) << server.log();
    RawClient probe(server.port());
    probe.send(watch(room));
    auto w = probe.next("welcome");
    ASSERT_TRUE(w);
    ASSERT_EQ((*w)["keys"].size(), typed);
    const std::size_t welcomeBytes = w->dump().size();
    ASSERT_GT(welcomeBytes, 700000u);
    probe.socket.close();
    std::this_thread::sleep_for(300ms);
    const double before = residentMb(server.pid());

    // Four spectators join and ask for the log 38 times a second (within
    // the message rate) for 4 s, reading nothing.
    double peak = before;
    {
        std::vector<std::unique_ptr<tools::SilentClient>> silent;
        for (int i = 0; i < 4; ++i) {
            silent.push_back(std::make_unique<tools::SilentClient>(server.port()));
            silent.back()->send(watch(room).dump());
        }
        const std::string resync = R"({"type":"resync"})";
        auto start = std::chrono::steady_clock::now();
        for (int tick = 0; std::chrono::steady_clock::now() - start < 4s; ++tick) {
            for (auto& s : silent) s->send(resync);
            std::this_thread::sleep_for(26ms);
            if (tick % 4 == 0) peak = std::max(peak, residentMb(server.pid()));
        }
        // The owner's key still comes back at once.
        owner.send({{"type", "key"}, {"key", "x"}, {"at", 90000}});
        auto k = owner.next("key", 5s);
        ASSERT_TRUE(k) << server.log().substr(server.log().size() - 2000);
        EXPECT_EQ((*k)["n"], 90001);
        peak = std::max(peak, residentMb(server.pid()));
    }
    if (!kMemoryMeasured) return;
    // What each may hold is bounded by its first welcome and its queue's
    // byte limit; before, the four made the server grow by well over a
    // gigabyte in this time.
    EXPECT_LT(peak - before, 4 * (welcomeBytes / 1e6 + 4) + 16) << "MB; before " << before << ", peak " << peak;
    // Once they are gone, so is what they held.
    double after = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            after = residentMb(server.pid());
            return after - before < 12;
        },
        5s))
        << "MB; before " << before << ", peak " << peak << ", after " << after;
}

TEST(ServerLimits, AWatcherThatNeverReadsIsClosedOnceItsQueueHoldsFourMegabytes) {
    ScratchDir dir;
    // A match (its turns' checks), then keys the title ignores: each
    // welcome is 760 KB, and a check that differs is answered with one.
    const std::string room = "000000000c4ec400";
    std::vector<std::string> keys;
    for (const tools::SeatedKey& k : tools::seatedMatchKeys(512, tools::peopleOnly(2, 1))) keys.push_back(k.key);
    const std::size_t match = keys.size();
    keys.resize(match + 90000, "x");
    writeRoom(dir.file("rooms"), room, 512, keys);
    ServerProcess server(dir.file("rooms"), dir.file("server.log"));
    ASSERT_FALSE(server.url().empty());
    RawClient owner(server.port());
    owner.send(joinSeat1(room));
    ASSERT_TRUE(owner.next("welcome", 20s)) << server.log();
    const double before = residentMb(server.pid());
    {
        // A check for every point of the match, each for a later point
        // than the last (so paced by the game, not counted), each wrong.
        tools::SilentClient silent(server.port());
        ASSERT_TRUE(silent.send(watch(room).dump()));
        for (std::size_t n = 1; n <= match; ++n)
            if (!silent.send(json{{"type", "check"}, {"n", n}, {"digest", "0000000000000000"}}.dump())) break;
        ASSERT_TRUE(waitUntil([&] { return server.log().find("it does not read what it is sent") != std::string::npos; }, 10s))
            << server.log().substr(server.log().size() - 2000);
    }
    EXPECT_EQ(sampleOf(metrics(server), "vorx_slow_readers_closed_total"), 1);
    EXPECT_NE(server.log().find("a watcher is out of step"), std::string::npos);
    // The room goes on for its owner.
    owner.send({{"type", "key"}, {"key", "x"}, {"at", keys.size()}});
    EXPECT_TRUE(owner.next("key"));
    if (kMemoryMeasured) {
        EXPECT_LT(residentMb(server.pid()) - before, 12) << "MB more once it is closed";
    }
}

TEST(ServerLimits, OutOfFileDescriptorsTheServerWaitsAndServesOnceTheyAreFree) {
    ScratchDir dir;
    ServerProcess server(dir.file("rooms"), dir.file("server.log"), {"--connections-per-address", "1000"}, 64);
    ASSERT_FALSE(server.url().empty());
    RawClient owner(server.port());
    owner.send({{"type", "create"}, {"v", 1}});
    ASSERT_TRUE(owner.next("welcome"));
    // Idle connections, well past the 64 files it may have open.
    std::vector<int> idle;
    for (int i = 0; i < 120; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        idle.push_back(fd);
    }
    ASSERT_TRUE(waitUntil([&] { return server.log().find("cannot accept connections") != std::string::npos; }, 5s))
        << server.log();
    // Before, it tried again at once, on every thread: a core's worth.
    const double cpu0 = cpuSeconds(server.pid());
    std::this_thread::sleep_for(2s);
    const double cpu = cpuSeconds(server.pid()) - cpu0;
    EXPECT_LT(cpu, 0.2) << "CPU seconds in 2 s, out of file descriptors";
    // A room in play still keeps its keys: its file needs a descriptor too.
    owner.send({{"type", "key"}, {"key", "s"}, {"at", 0}});
    auto k = owner.next("key");
    EXPECT_TRUE(k) << server.log();
    for (int fd : idle) ::close(fd);
    RawClient honest(server.port());
    honest.send({{"type", "create"}, {"v", 1}});
    EXPECT_TRUE(honest.next("welcome", 5s)) << server.log();
    const std::string log = server.log();
    std::size_t said = 0;
    for (std::size_t at = 0; (at = log.find("cannot accept connections", at)) != std::string::npos; ++at) ++said;
    EXPECT_EQ(said, 1u) << "said once, not once a try:\n" << log;
    EXPECT_NE(log.find("accepting connections again"), std::string::npos);
}

TEST(ServerLimits, RoomsLeaveMemoryAndComeBackOnTheirNextJoinToTheSameScreen) {
    ScratchDir dir;
    // A finished match, as a file (a match, and q at the title ends the
    // game): its watchers leave and so does it, long before the grace
    // time of a room still played.
    const Settings options = tools::peopleOnly(2, 1);
    std::vector<std::string> match;
    for (const tools::SeatedKey& k : tools::seatedMatchKeys(512, options)) match.push_back(k.key);
    match.push_back("q");
    writeRoom(dir.file("rooms"), "00000000f1715e00", 512, match);
    {
        ServerProcess server(dir.file("rooms"), dir.file("server.log"));
        ASSERT_FALSE(server.url().empty());
        EXPECT_EQ(sampleOf(metrics(server), "vorx_rooms_in_memory"), 0) << "no file is read at start";
        EXPECT_EQ(sampleOf(metrics(server), "vorx_rooms_on_disk"), 1);
        RawClient watcher(server.port()), player(server.port());
        watcher.send(watch("00000000f1715e00"));
        auto w = watcher.next("welcome", 10s);
        ASSERT_TRUE(w);
        EXPECT_EQ((*w)["keys"].size(), match.size());
        player.send({{"type", "create"}, {"v", 1}});
        ASSERT_TRUE(player.next("welcome"));
        EXPECT_EQ(sampleOf(metrics(server), "vorx_rooms_in_memory"), 2);
        watcher.socket.close();
        player.socket.close();
        EXPECT_TRUE(waitUntil([&] { return sampleOf(metrics(server), "vorx_rooms_in_memory") == 1; }, 3s))
            << server.log();
        EXPECT_NE(server.log().find("room 00000000f1715e00: left memory (its match is over)"), std::string::npos);
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(sampleOf(metrics(server), "vorx_rooms_in_memory"), 1) << "the new room waits out its grace time";
    }

    // A room played a little, left alone past its grace time.
    ServerProcess server(dir.file("rooms"), dir.file("server2.log"), {"--unload-after", "1"});
    ASSERT_FALSE(server.url().empty());
    std::string room, token;
    json presence;
    const std::vector<std::string> keys = {"s", "A", "n", "n", "{Enter}"};
    {
        RawClient owner(server.port());
        owner.send({{"type", "create"}, {"v", 1}, {"seed", 77}});
        auto w = owner.next("welcome");
        ASSERT_TRUE(w);
        room = (*w)["room"];
        token = (*w)["token"];
        for (std::size_t i = 0; i < keys.size(); ++i) {
            owner.send({{"type", "key"}, {"key", keys[i]}, {"at", i}});
            ASSERT_TRUE(owner.next("key")) << i;
        }
        auto last = owner.next("presence");
        ASSERT_TRUE(last);
        presence = *last;
    }
    ASSERT_TRUE(waitUntil([&] { return sampleOf(metrics(server), "vorx_rooms_in_memory") == 0; }, 5s)) << server.log();
    EXPECT_NE(server.log().find("room " + room + ": left memory (no client in it)"), std::string::npos);
    EXPECT_EQ(sampleOf(metrics(server), "vorx_rooms_unloaded_total"), 1);

    RawClient back(server.port());
    back.send({{"type", "join"}, {"v", 1}, {"room", room}, {"seat", 1}, {"token", token}});
    auto w = back.next("welcome");
    ASSERT_TRUE(w) << server.log();
    EXPECT_EQ((*w)["seed"], 77);
    ASSERT_EQ((*w)["keys"].size(), keys.size());
    EXPECT_EQ((*w)["keys"][4], json::array({1, "{Enter}"}));
    auto p = back.next("presence");
    ASSERT_TRUE(p);
    // Seat 1 connected again, as it was when it typed its last key.
    EXPECT_EQ(*p, presence);
    EXPECT_EQ((*p)["asked"], 2);
    // The game goes on where it was.
    RawClient second(server.port());
    second.send({{"type", "join"}, {"v", 1}, {"room", room}});
    ASSERT_TRUE(second.next("welcome"));
    second.send({{"type", "key"}, {"key", "{Enter}"}, {"at", 5}});
    auto k = back.next("key");
    ASSERT_TRUE(k);
    EXPECT_EQ((*k)["n"], 6);
    EXPECT_EQ((*k)["seat"], 2);
    EXPECT_EQ(sampleOf(metrics(server), "vorx_rooms_loaded_total"), 1);
    EXPECT_EQ(server.log().find(token), std::string::npos) << "a token in the log";
}

TEST(ServerLimits, AtTheLimitOfRoomsInMemoryOnlyRoomsInUseMakeNewOnesWait) {
    ScratchDir dir;
    ServerProcess server(dir.file("rooms"), dir.file("server.log"), {"--rooms-in-memory", "2"});
    ASSERT_FALSE(server.url().empty());
    auto make = [&](RawClient& c) -> std::string {
        c.send({{"type", "create"}, {"v", 1}});
        auto w = c.next("welcome");
        return w ? (*w)["room"].get<std::string>() : "";
    };
    RawClient a(server.port());
    const std::string first = make(a);
    std::string left;
    {
        RawClient b(server.port());
        left = make(b);
    }
    ASSERT_TRUE(waitUntil([&] { return server.log().find("room " + left + ": seat 1 left") != std::string::npos; }, 5s));
    // Within its grace time, the room nobody is in leaves for a new one.
    RawClient c(server.port());
    const std::string third = make(c);
    ASSERT_FALSE(third.empty()) << server.log();
    EXPECT_NE(server.log().find("room " + left + ": left memory (no client in it)"), std::string::npos);
    // Two rooms in use: a new one waits.
    RawClient d(server.port());
    d.send({{"type", "create"}, {"v", 1}});
    auto e = d.next("error");
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)["reason"], "the server holds as many rooms as it may at once: try again later");
    // And so does the first join of a room that left, until one is free.
    RawClient back(server.port());
    back.send(watch(left));
    e = back.next("error");
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)["reason"], "the server holds as many rooms as it may at once: try again later");
    c.socket.close();
    ASSERT_TRUE(waitUntil([&] { return server.log().find("room " + third + ": seat 1 left") != std::string::npos; }, 5s));
    RawClient again(server.port());
    again.send(watch(left));
    EXPECT_TRUE(again.next("welcome")) << server.log();
    EXPECT_TRUE(a.socket.connected()) << "the room in use stays";
}

TEST(ServerLimits, RoomsUntouchedForTheKeptDaysLeaveTheDisk) {
    ScratchDir dir;
    writeRoom(dir.file("rooms"), "00000000000001d0", 1, {"s"});
    writeRoom(dir.file("rooms"), "00000000000002d0", 2, {"s"});
    // Eight days since its last key.
    const std::string old = dir.file("rooms/00000000000001d0.replay");
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time(nullptr) - 8 * 24 * 3600;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
    ServerProcess server(dir.file("rooms"), dir.file("server.log"), {"--keep-days", "7"});
    ASSERT_FALSE(server.url().empty());
    EXPECT_NE(server.log().find("room 00000000000001d0: removed, untouched for 7 days"), std::string::npos) << server.log();
    EXPECT_FALSE(std::filesystem::exists(old));
    RawClient gone(server.port()), kept(server.port());
    gone.send(watch("00000000000001d0"));
    auto e = gone.next("error");
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)["reason"], "no such room");
    kept.send(watch("00000000000002d0"));
    EXPECT_TRUE(kept.next("welcome"));
}

TEST(ServerLimits, ARoomAtItsKeyLimitRefusesEveryKeyWithOneReason) {
    ScratchDir dir;
    const std::string room = "0000000000f0110f";
    writeRoom(dir.file("rooms"), room, 99, std::vector<std::string>(100000, "x"));
    ServerProcess server(dir.file("rooms"), dir.file("server.log"));
    RawClient owner(server.port());
    owner.send(joinSeat1(room));
    ASSERT_TRUE(owner.next("welcome", 20s)) << server.log();
    owner.send({{"type", "key"}, {"key", "x"}, {"at", 100000}});
    auto r = owner.next("refused");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["reason"], "the room holds as many keys as a room may (100000)");
    EXPECT_EQ(sampleOf(metrics(server), "vorx_keys_refused_total{reason=\"room_full\"}"), 1);
}

TEST(ServerLimits, MetricsAreValidPrometheusTextForLoopbackOnlyByDefault) {
    ASSERT_TRUE(haveCommand("promtool")) << "promtool is missing: run scripts/setup.sh test (Debian's prometheus)";
    ScratchDir dir;
    ServerProcess server(dir.file("rooms"), dir.file("server.log"));
    ASSERT_FALSE(server.url().empty());
    RawClient owner(server.port()), watcher(server.port());
    owner.send({{"type", "create"}, {"v", 1}, {"seed", 77}});
    auto w = owner.next("welcome");
    ASSERT_TRUE(w);
    for (int i = 0; i < 3; ++i) {
        owner.send({{"type", "key"}, {"key", std::string(1, "sAn"[i])}, {"at", i}});
        ASSERT_TRUE(owner.next("key"));
    }
    owner.send({{"type", "key"}, {"key", "n"}, {"at", 1}});  // at a count long gone
    ASSERT_TRUE(owner.next("refused"));
    watcher.send(watch((*w)["room"]));
    ASSERT_TRUE(watcher.next("welcome"));

    const std::string text = metrics(server);
    const std::string file = dir.write("metrics.txt", text);
    CommandResult check = runCommand("promtool check metrics < " + shellQuoted(file));
    EXPECT_EQ(check.status, 0) << check.out << "\n" << text;
    EXPECT_EQ(check.out, "") << "promtool's lint findings";
    EXPECT_EQ(sampleOf(text, "vorx_keys_accepted_total"), 3) << text;
    EXPECT_EQ(sampleOf(text, "vorx_keys_refused_total{reason=\"rules\"}"), 1);
    EXPECT_EQ(sampleOf(text, "vorx_store_write_seconds_count"), 3);
    EXPECT_EQ(sampleOf(text, "vorx_rooms_in_memory"), 1);
    EXPECT_EQ(sampleOf(text, "vorx_rooms_on_disk"), 1);
    EXPECT_EQ(sampleOf(text, "vorx_connections"), 2);
    EXPECT_GE(sampleOf(text, "vorx_send_queue_bytes"), 0);
    // The front page does not point at it.
    EXPECT_EQ(httpRequest(server.port(), "/").body.find("metrics"), std::string::npos);

    ServerProcess closed(dir.file("rooms2"), dir.file("server2.log"), {"--metrics", "off"});
    EXPECT_EQ(httpRequest(closed.port(), "/metrics").status, 404);

    // Who may read it, by the address the connection came from.
    using vorx::server::MetricsAccess;
    struct Case {
        MetricsAccess access;
        const char* address;
        bool readable;
    };
    const Case cases[] = {
        {MetricsAccess::Loopback, "127.0.0.1", true},        {MetricsAccess::Loopback, "127.9.8.7", true},
        {MetricsAccess::Loopback, "::1", true},              {MetricsAccess::Loopback, "::ffff:127.0.0.1", true},
        {MetricsAccess::Loopback, "10.0.0.1", false},        {MetricsAccess::Loopback, "::ffff:10.0.0.1", false},
        {MetricsAccess::Loopback, "2001:db8::1", false},     {MetricsAccess::Loopback, "unknown", false},
        {MetricsAccess::Any, "203.0.113.5", true},           {MetricsAccess::Off, "127.0.0.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vorx::server::metricsReadableFrom(c.access, c.address), c.readable) << c.address;
}

}  // namespace
}  // namespace vorx::test
