// The room server under load, on loopback, the real vorx-server in a
// process of its own:
//   RoundTrip/1000/50/250  1,000 rooms of 4 clients play the same whole
//                    match, each key typed 50..250 ms (uniformly) after the
//                    previous one came back (a brisk typist; /20/100 is a
//                    frantic one): the time from a key sent to all four clients
//                    having it (p50_ms, p99_ms, max_ms), the keys accepted
//                    (keys), the server's CPU per accepted key (cpu_us_per_key)
//   SyncedRoundTrip/1000/0  the same with brisk typists, every key synced
//                    to the disk before it is echoed (--sync every-key, the
//                    default); /1000/1: the files synced once a second
//                    (--sync interval), for what syncing each key costs
//   WaitingRooms/10000  the server's resident memory per room waiting at its
//                    first key, with 10,000 rooms (bytes_per_room)
//   CatchUp/2000     a watcher joining a room 2,000 keys in: connect, join,
//                    the welcome with every key, and the game played through
//                    them headless (catch_up_ms)
//   ManyRooms/100000/1000  100,000 rooms made, each left at once by its
//                    creator but the last 1,000, which stay in use: the
//                    server's resident memory once the idle ones have left
//                    memory (rss_mb), the rooms it then holds
//                    (rooms_in_memory), its highest memory (peak_rss_mb)
//   StartWithRooms/10000  a server started on 10,000 room files of 50 keys:
//                    the time to its first line (start_s) and its memory
//                    then (rss_mb)
//   ResyncAttack/90000  a room of 90,000 keys (a 720 KB welcome), 4
//                    spectators that never read asking for it 38 times a
//                    second for 8 s while its owner types: the server's
//                    memory before (rss_before_mb), at its highest
//                    (peak_rss_mb) and 3 s after they left (rss_after_mb),
//                    the owner's key round trip meanwhile (key_ms_max)
// With VORX_BENCH_SERVER=OLD-BUILD/vorx-server VORX_BENCH_BEFORE=1 they
// measure an older server (without --unload-after).
// Every loop is bounded in count and time. Run one with
//   build/server_rooms --benchmark_filter=RoundTrip

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "host/common/key_notation.h"
#include "host/net/websocket_client.h"
#include "host/script/headless_host.h"
#include "server/tls/secrets.h"
#include "seated_keys.h"
#include "server/file_room_store.h"
#include "server_process.h"
#include "shell/shell.h"
#include "silent_client.h"
#include "typing_rooms.h"

using namespace vorx;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using json = nlohmann::json;

namespace {

void BM_RoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        bench::BenchServer server;
        bench::TypingRooms rooms;
        const bool ready = rooms.seat({tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port())},
                                      static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                      static_cast<int>(state.range(2)), std::chrono::seconds(60));
        const double cpu0 = server.cpuSeconds();
        rooms.type(std::chrono::seconds(10));
        const double cpu = server.cpuSeconds() - cpu0;
        rooms.report(state, ready);
        state.counters["cpu_us_per_key"] = rooms.keys() ? cpu * 1e6 / static_cast<double>(rooms.keys()) : 0;
    }
}

void BM_SyncedRoundTrip(benchmark::State& state) {
    const bool interval = state.range(1) != 0;
    state.SetLabel(interval ? "--sync interval" : "--sync every-key");
    for (auto _ : state) {
        bench::BenchServer server(4, {}, {"--sync", interval ? "interval" : "every-key"});
        bench::TypingRooms rooms;
        const bool ready = rooms.seat({tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port())},
                                      static_cast<int>(state.range(0)), 50, 250, std::chrono::seconds(60));
        const double cpu0 = server.cpuSeconds();
        rooms.type(std::chrono::seconds(10));
        const double cpu = server.cpuSeconds() - cpu0;
        rooms.report(state, ready);
        state.counters["cpu_us_per_key"] = rooms.keys() ? cpu * 1e6 / static_cast<double>(rooms.keys()) : 0;
    }
}

void BM_WaitingRooms(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    for (auto _ : state) {
        bench::BenchServer server;
        // The first room pays for what every server has anyway.
        auto makeRoom = [&] {
            WebSocketClient c;
            c.connect("127.0.0.1", server.port(), std::chrono::seconds(5));
            c.send(R"({"type":"create","v":1})");
            auto w = c.receive(std::chrono::seconds(5));
            if (!w || w->find("\"welcome\"") == std::string::npos) throw std::runtime_error("no welcome");
        };
        makeRoom();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        double before = server.rss();
        std::atomic<int> made{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                while (made.fetch_add(1) < rooms) makeRoom();
            });
        for (auto& t : threads) t.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        double after = server.rss();
        state.counters["bytes_per_room"] = (after - before) / rooms;
        state.counters["rss_mb"] = after / 1e6;
    }
}

void BM_CatchUp(benchmark::State& state) {
    const std::size_t keysIn = static_cast<std::size_t>(state.range(0));
    std::vector<tools::SeatedKey> keys = tools::seatedMatchKeys(bench::kMatchSeed, tools::peopleOnly(4, 5), 8);
    if (keys.size() < keysIn) throw std::runtime_error("the matches are too short");
    // The room is made as a file the server brings back when it starts,
    // which is quicker than typing 2,000 keys within the rate limit.
    const std::string room = "00000000c0ffee00";
    bench::BenchServer server(4, [&](const std::string& data) {
        server::FileRoomStore store(data);
        server::RoomRecord r;
        r.code = room;
        r.seed = bench::kMatchSeed;
        for (std::size_t i = 0; i < keysIn; ++i) r.keys.push_back(keys[i].key);
        store.create(r);
    });
    for (auto _ : state) {
        WebSocketClient c;
        c.connect("127.0.0.1", server.port(), std::chrono::seconds(5));
        c.send(json{{"type", "join"}, {"v", 1}, {"room", room}, {"watch", true}}.dump());
        json w = json::parse(*c.receive(std::chrono::seconds(5)));
        KeyList played;
        for (const json& k : w["keys"]) played.push_back(parseKeyNotation(k[1].get<std::string>())[0]);
        HeadlessHost host;
        Game g(host);
        g.random.lockSeed(w["seed"]);
        host.feedKeys(std::move(played));
        try {
            runProgram(g);
        } catch (const HostStop&) {
        }
        if (host.keysTaken() != keysIn) throw std::runtime_error("the catch-up took another number of keys");
    }
}

// GET `path` over HTTP/1.0 (the server closes after the answer); its body.
std::string httpGet(std::uint16_t port, const std::string& path) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string text;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        const std::string ask = "GET " + path + " HTTP/1.0\r\n\r\n";
        if (::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    std::size_t body = text.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : text.substr(body + 4);
}

// A sample of the server's metrics; -1 when it has none of that name.
double metricOf(std::uint16_t port, const std::string& name) {
    const std::string text = "\n" + httpGet(port, "/metrics");
    std::size_t at = text.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::stod(text.substr(at + name.size() + 2));
}

// Makes a room and keeps its creator's connection (nothing: closes it);
// false when the server refused it, with its answer in `refusal`.
bool makeRoomOn(std::uint16_t port, std::vector<std::unique_ptr<WebSocketClient>>* keep, std::mutex& m,
                std::string& refusal) {
    auto c = std::make_unique<WebSocketClient>();
    c->connect("127.0.0.1", port, std::chrono::seconds(10));
    c->send(R"({"type":"create","v":1})");
    auto w = c->receive(std::chrono::seconds(10));
    if (!w || w->find("\"welcome\"") == std::string::npos) {
        std::lock_guard lock(m);
        refusal = w ? *w : "no answer";
        return false;
    }
    if (keep) {
        std::lock_guard lock(m);
        keep->push_back(std::move(c));
    }
    return true;
}

void BM_ManyRooms(benchmark::State& state) {
    const int made = static_cast<int>(state.range(0)), inUse = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const bool upkeep = bench::BenchServer::serverKnowsUpkeep();
        bench::BenchServer server(4, {}, upkeep ? std::vector<std::string>{"--unload-after", "2"} : std::vector<std::string>{});
        std::mutex m;
        std::vector<std::unique_ptr<WebSocketClient>> open;
        auto start = std::chrono::steady_clock::now();
        // A server that refuses rooms (an older one past what it can map)
        // is given up on after 100 refusals, which are counted.
        std::atomic<int> refused{0}, rooms{0};
        std::string refusal;
        auto makeMany = [&](int n, bool keep) {
            std::atomic<int> next{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < 8; ++t)
                threads.emplace_back([&] {
                    while (refused < 100 && next.fetch_add(1) < n)
                        ++(makeRoomOn(server.port(), keep ? &open : nullptr, m, refusal) ? rooms : refused);
                });
            for (auto& t : threads) t.join();
        };
        makeMany(made - inUse, false);
        makeMany(inUse, true);
        state.counters["make_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The idle rooms leave memory within their grace time and a sweep.
        if (upkeep)
            bench::waitFor([&] { return metricOf(server.port(), "vorx_rooms_in_memory") <= inUse; }, std::chrono::seconds(30));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        state.counters["rss_mb"] = server.rss() / 1e6;
        state.counters["peak_rss_mb"] = server.peakRss() / 1e6;
        state.counters["rooms_made"] = rooms.load();
        state.counters["rooms_in_memory"] = upkeep ? metricOf(server.port(), "vorx_rooms_in_memory") : rooms.load();
        state.counters["refused"] = refused.load();
        if (!refusal.empty()) state.SetLabel("first refusal: " + refusal);
    }
}

void BM_StartWithRooms(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    for (auto _ : state) {
        bench::BenchServer server(4, [&](const std::string& data) {
            server::FileRoomStore store(data);
            char code[17];
            for (int i = 0; i < rooms; ++i) {
                std::snprintf(code, sizeof code, "%016x", i + 1);
                server::RoomRecord r;
                r.code = code;
                r.seed = static_cast<std::uint32_t>(i);
                r.keys.assign(50, "x");
                store.create(r);
            }
        });
        state.counters["start_s"] = server.startSeconds();
        state.counters["rss_mb"] = server.rss() / 1e6;
    }
}

void BM_ResyncAttack(benchmark::State& state) {
    const std::size_t keysIn = static_cast<std::size_t>(state.range(0));
    const std::string room = "00000000a77ac000", token(32, '7');
    for (auto _ : state) {
        bench::BenchServer server(4, [&](const std::string& data) {
            server::FileRoomStore store(data);
            server::RoomRecord r;
            r.code = room;
            r.seed = 99;
            r.tokenHashes[0] = server::sha256Hex(token);
            r.keys.assign(keysIn, "x");  // the title ignores them
            store.create(r);
        });
        WebSocketClient owner;
        owner.connect("127.0.0.1", server.port(), std::chrono::seconds(5));
        owner.send(json{{"type", "join"}, {"v", 1}, {"room", room}, {"seat", 1}, {"token", token}}.dump());
        auto w = owner.receive(std::chrono::seconds(30));
        if (!w || w->find("\"welcome\"") == std::string::npos) throw std::runtime_error("no welcome");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double before = server.rss();
        double peak = before, keyMax = 0;
        std::uint64_t at = keysIn;
        {
            std::vector<std::unique_ptr<tools::SilentClient>> silent;
            for (int i = 0; i < 4; ++i) {
                silent.push_back(std::make_unique<tools::SilentClient>(server.port()));
                silent.back()->send(json{{"type", "join"}, {"v", 1}, {"room", room}, {"watch", true}}.dump());
            }
            auto start = std::chrono::steady_clock::now(), lastKey = start;
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
                for (auto& s : silent) s->send(R"({"type":"resync"})");
                std::this_thread::sleep_for(std::chrono::milliseconds(26));
                peak = std::max(peak, server.rss());
                if (std::chrono::steady_clock::now() - lastKey < std::chrono::milliseconds(500)) continue;
                lastKey = std::chrono::steady_clock::now();
                owner.send(json{{"type", "key"}, {"key", "x"}, {"at", at}}.dump());
                // Its own key's echo, past whatever else comes.
                for (;;) {
                    auto m = owner.receive(std::chrono::seconds(10));
                    if (!m) throw std::runtime_error("the owner's key did not come back");
                    if (m->find("\"type\":\"key\"") != std::string::npos) break;
                }
                keyMax = std::max(keyMax, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lastKey).count());
                ++at;
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        state.counters["rss_before_mb"] = before / 1e6;
        state.counters["peak_rss_mb"] = std::max(peak, server.peakRss()) / 1e6;
        state.counters["rss_after_mb"] = server.rss() / 1e6;
        state.counters["key_ms_max"] = keyMax;
    }
}

}  // namespace

BENCHMARK(BM_RoundTrip)->Args({10, 50, 250})->Args({1000, 50, 250})->Args({1000, 20, 100})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SyncedRoundTrip)->Args({1000, 0})->Args({1000, 1})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_WaitingRooms)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CatchUp)->Arg(2000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManyRooms)->Args({10000, 1000})->Args({100000, 1000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_StartWithRooms)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ResyncAttack)->Arg(90000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
