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
// Every loop is bounded in count and time. Run one with
//   build/server_rooms --benchmark_filter=RoundTrip

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "host/common/key_notation.h"
#include "host/net/websocket_client.h"
#include "host/script/headless_host.h"
#include "seated_keys.h"
#include "server/file_room_store.h"
#include "server_process.h"
#include "shell/shell.h"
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

}  // namespace

BENCHMARK(BM_RoundTrip)->Args({10, 50, 250})->Args({1000, 50, 250})->Args({1000, 20, 100})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SyncedRoundTrip)->Args({1000, 0})->Args({1000, 1})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_WaitingRooms)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CatchUp)->Arg(2000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
