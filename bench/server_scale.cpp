// Servers sharing one Redis, on loopback, each vorx-server in a process of
// its own and redis-server in another:
//   CrossNodeRoundTrip/1000/50/250/F  1,000 rooms over three servers, each
//                    made on one server with its other three players on
//                    the three servers (two of them relayed to the room's
//                    server), playing the same whole match, each key typed
//                    50..250 ms after the previous one came back, with Redis
//                    writing each key to disk before it answers (F=1,
//                    appendfsync always) or once a second (F=0): the time
//                    from a key sent to all four clients having it (p50_ms,
//                    p99_ms, max_ms), the keys accepted (keys)
//   Takeover/1000    1,000 rooms on one server, killed with SIGKILL: the
//                    time until another server serves all of them again
//                    (served_s; the lease is 3 s)
//   RedisMemory/200/100  Redis's own count of its memory (used_memory)
//                    per room (bytes_per_room) and per key of a room's log
//                    (bytes_per_key), with 200 rooms of 100 keys
//   WaitingRooms/10000  a server on Redis: its resident memory per room
//                    waiting at its first key, with 10,000 rooms
//                    (bytes_per_room; Redis's beside it, redis_bytes_per_room)
// Every loop is bounded in count and time. Run one with
//   build/server_scale --benchmark_filter=Takeover

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "host/net/websocket_client.h"
#include "redis_process.h"
#include "server/store/redis_room_store.h"
#include "server_process.h"
#include "typing_rooms.h"

using namespace vorx;
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> nodeArgs(const bench::RedisProcess& redis, const std::string& name) {
    return {"--redis", redis.url(), "--node-name", name};
}

// The body of GET `path` from 127.0.0.1:port, "" when it cannot be had.
std::string httpGet(std::uint16_t port, const std::string& path) {
    try {
        net::io_context io;
        beast::tcp_stream s(io);
        s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        s.expires_after(std::chrono::seconds(2));
        http::request<http::empty_body> req(http::verb::get, path, 11);
        req.set(http::field::host, "127.0.0.1");
        http::write(s, req);
        beast::flat_buffer b;
        http::response<http::string_body> res;
        http::read(s, b, res);
        return res.body();
    } catch (const std::exception&) {
        return "";
    }
}

// ---- the round trip across servers ----

void BM_CrossNodeRoundTrip(benchmark::State& state) {
    const bool everyWrite = state.range(3) != 0;
    for (auto _ : state) {
        bench::RedisProcess redis(everyWrite);
        std::vector<std::unique_ptr<bench::BenchServer>> servers;
        std::vector<tcp::endpoint> endpoints;
        for (const char* name : {"a", "b", "c"}) {
            servers.push_back(std::make_unique<bench::BenchServer>(4, nullptr, nodeArgs(redis, name)));
            endpoints.emplace_back(net::ip::make_address("127.0.0.1"), servers.back()->port());
        }
        bench::TypingRooms rooms;
        const bool ready = rooms.seat(endpoints, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                      static_cast<int>(state.range(2)), std::chrono::seconds(90));
        rooms.type(std::chrono::seconds(10));
        rooms.report(state, ready);
    }
}

// ---- the take-over ----

void makeRooms(std::uint16_t port, int rooms, int threads) {
    std::atomic<int> made{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            while (made.fetch_add(1) < rooms) {
                WebSocketClient c;
                c.connect("127.0.0.1", port, std::chrono::seconds(5));
                c.send(json{{"type", "create"}, {"v", 1}, {"seed", bench::kMatchSeed}}.dump());
                auto w = c.receive(std::chrono::seconds(5));
                if (!w || w->find("\"welcome\"") == std::string::npos) throw std::runtime_error("no welcome");
            }
        });
    for (auto& w : workers) w.join();
}

void BM_Takeover(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    for (auto _ : state) {
        bench::RedisProcess redis;
        bench::BenchServer a(4, nullptr, nodeArgs(redis, "a")), b(4, nullptr, nodeArgs(redis, "b"));
        makeRooms(a.port(), rooms, 8);
        const std::string all = "ok, " + std::to_string(rooms) + " rooms\n";
        if (!bench::waitFor([&] { return httpGet(a.port(), "/health") == all; }, std::chrono::seconds(30)))
            throw std::runtime_error("the rooms were not made");
        a.kill9();
        const auto killed = Clock::now();
        const bool served = bench::waitFor([&] { return httpGet(b.port(), "/health") == all; }, std::chrono::seconds(60));
        state.counters["served_s"] = served ? std::chrono::duration<double>(Clock::now() - killed).count() : -1;
    }
}

// ---- memory ----

void BM_RedisMemory(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0)), keysPerRoom = static_cast<int>(state.range(1));
    for (auto _ : state) {
        bench::RedisProcess redis;
        store::RedisConnection c(redis.address());
        store::RedisRoomStore store(c, {"bench", std::chrono::milliseconds(600000)});
        const double empty = redis.usedMemory();
        for (int i = 0; i < rooms; ++i) {
            server::RoomRecord r;
            char code[17];
            std::snprintf(code, sizeof code, "%016x", i * 2654435761u);
            r.code = code;
            r.seed = bench::kMatchSeed;
            r.created = "2026-12-21T10:00:00Z";
            r.tokenHashes[0] = std::string(64, 'a');
            store.create(r);
        }
        const double withRooms = redis.usedMemory();
        const auto& keys = bench::fourPlayerMatch();
        for (const std::string& code : store.held())
            for (int k = 0; k < keysPerRoom; ++k) {
                const auto& key = keys[static_cast<std::size_t>(k) % keys.size()];
                store.appendKey(code, key.key, key.seat);
            }
        const double withKeys = redis.usedMemory();
        state.counters["bytes_per_room"] = (withRooms - empty) / rooms;
        state.counters["bytes_per_key"] = (withKeys - withRooms) / (static_cast<double>(rooms) * keysPerRoom);
    }
}

void BM_WaitingRooms(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    for (auto _ : state) {
        bench::RedisProcess redis;
        bench::BenchServer server(4, nullptr, nodeArgs(redis, "a"));
        makeRooms(server.port(), 1, 1);  // the first room pays for what every server has anyway
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double before = server.rss(), redisBefore = redis.usedMemory();
        makeRooms(server.port(), rooms, 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        state.counters["bytes_per_room"] = (server.rss() - before) / rooms;
        state.counters["redis_bytes_per_room"] = (redis.usedMemory() - redisBefore) / rooms;
        state.counters["rss_mb"] = server.rss() / 1e6;
    }
}

}  // namespace

BENCHMARK(BM_CrossNodeRoundTrip)->Args({30, 50, 250, 1})->Args({1000, 50, 250, 1})->Args({1000, 50, 250, 0})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Takeover)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RedisMemory)->Args({200, 100})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_WaitingRooms)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
