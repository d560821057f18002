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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "host/common/key_notation.h"
#include "host/net/websocket_client.h"
#include "redis_process.h"
#include "seated_keys.h"
#include "server/store/redis_room_store.h"
#include "server_process.h"

using namespace vorx;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kSeed = 2026;

const std::vector<tools::SeatedKey>& fourPlayerMatch() {
    static const std::vector<tools::SeatedKey> keys = [] {
        return tools::seatedMatchKeys(kSeed, tools::peopleOnly(4, 3));
    }();
    return keys;
}

std::vector<std::string> nodeArgs(const bench::RedisProcess& redis, const std::string& name) {
    return {"--redis", redis.url(), "--node-name", name};
}

template <class Done>
bool waitFor(Done done, std::chrono::seconds limit) {
    auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
    return v[i];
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

struct Room;

struct Client : std::enable_shared_from_this<Client> {
    Client(net::strand<net::io_context::executor_type> strand, Room& room, int seat)
        : ws(strand), room(room), seat(seat) {}
    void open(const tcp::endpoint& at, json hello);
    void send(std::string text) {
        out.push_back(std::move(text));
        if (out.size() == 1) write();
    }
    void write() {
        ws.async_write(net::buffer(out.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            self->out.pop_front();
            if (!self->out.empty()) self->write();
        });
    }
    void read();

    websocket::stream<beast::tcp_stream> ws;
    Room& room;
    int seat;
    beast::flat_buffer buffer;
    std::deque<std::string> out;
};

struct Shared {
    std::vector<tcp::endpoint> nodes;
    std::atomic<int> ready{0}, failed{0};
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> keys{0}, refused{0};
    std::mutex mutex;
    std::vector<double> latencies;  // ms
};

struct Room {
    Room(net::io_context& ioc, Shared& shared, int index, int minGap, int maxGap)
        : strand(net::make_strand(ioc)), timer(strand), shared(shared), index(index),
          rng(static_cast<unsigned>(index)), minGap(minGap), maxGap(maxGap) {}
    net::strand<net::io_context::executor_type> strand;
    net::steady_timer timer;
    Shared& shared;
    int index;
    std::mt19937 rng;
    int minGap, maxGap;
    std::string code;
    std::vector<std::shared_ptr<Client>> clients;  // by seat - 1
    int joined = 0;
    std::size_t next = 0;
    std::vector<int> got;
    Clock::time_point sentAt;

    // Seat s reaches server (index + s - 1) mod 3: the creator the room's
    // own, the others each of the three.
    const tcp::endpoint& nodeOf(int seat) const {
        return shared.nodes[static_cast<std::size_t>(index + seat - 1) % shared.nodes.size()];
    }
    void onMessage(Client& c, const json& m) {
        const std::string type = m["type"];
        if (type == "welcome") {
            if (c.seat == 1) {
                code = m["room"];
                for (int s = 2; s <= 4; ++s) {
                    auto joiner = std::make_shared<Client>(strand, *this, s);
                    clients.push_back(joiner);
                    joiner->open(nodeOf(s), {{"type", "join"}, {"v", 1}, {"room", code}, {"seat", s}});
                }
            }
            if (++joined == 4) ++shared.ready;
        } else if (type == "key") {
            std::size_t n = m["n"];
            if (got.size() <= n) got.resize(n + 1);
            if (++got[n] == 4 && n == next + 1) {
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - sentAt).count();
                {
                    std::lock_guard lock(shared.mutex);
                    shared.latencies.push_back(ms);
                }
                ++shared.keys;
                next = n;
                typeNext();
            }
        } else if (type == "refused" || type == "error") {
            ++shared.refused;
        }
    }
    void typeNext() {
        const auto& keys = fourPlayerMatch();
        if (shared.stop || next >= keys.size()) return;
        timer.expires_after(std::chrono::milliseconds(std::uniform_int_distribution<int>(minGap, maxGap)(rng)));
        timer.async_wait([this](beast::error_code ec) {
            if (ec || shared.stop) return;
            const auto& k = fourPlayerMatch()[next];
            sentAt = Clock::now();
            clients[static_cast<std::size_t>(k.seat - 1)]->send(
                json{{"type", "key"}, {"key", writeKeyNotation({k.key})}, {"at", next}}.dump());
        });
    }
};

void Client::open(const tcp::endpoint& at, json hello) {
    beast::get_lowest_layer(ws).async_connect(at, [self = shared_from_this(), hello](beast::error_code ec) {
        if (ec) return void(++self->room.shared.failed);
        beast::get_lowest_layer(self->ws).socket().set_option(tcp::no_delay(true));
        self->ws.async_handshake("127.0.0.1", "/ws", [self, hello](beast::error_code ec2) {
            if (ec2) return void(++self->room.shared.failed);
            self->ws.text(true);
            self->send(hello.dump());
            self->read();
        });
    });
}

void Client::read() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return;
        json m = json::parse(beast::buffers_to_string(self->buffer.data()));
        self->buffer.consume(self->buffer.size());
        self->room.onMessage(*self, m);
        self->read();
    });
}

void BM_CrossNodeRoundTrip(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    const int minGap = static_cast<int>(state.range(1)), maxGap = static_cast<int>(state.range(2));
    const bool everyWrite = state.range(3) != 0;
    fourPlayerMatch();
    for (auto _ : state) {
        bench::RedisProcess redis(everyWrite);
        std::vector<std::unique_ptr<bench::BenchServer>> servers;
        for (const char* name : {"a", "b", "c"})
            servers.push_back(std::make_unique<bench::BenchServer>(4, nullptr, nodeArgs(redis, name)));
        net::io_context ioc;
        Shared shared;
        for (auto& s : servers) shared.nodes.emplace_back(net::ip::make_address("127.0.0.1"), s->port());
        std::vector<std::unique_ptr<Room>> all;
        for (int i = 0; i < rooms; ++i) {
            all.push_back(std::make_unique<Room>(ioc, shared, i, minGap, maxGap));
            Room& r = *all.back();
            auto creator = std::make_shared<Client>(r.strand, r, 1);
            r.clients.push_back(creator);
            net::post(r.strand, [creator, &r] {
                creator->open(r.nodeOf(1), {{"type", "create"}, {"v", 1}, {"seed", kSeed}});
            });
        }
        auto work = net::make_work_guard(ioc);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) threads.emplace_back([&] { ioc.run(); });
        bool ready = waitFor([&] { return shared.ready + shared.failed >= rooms; }, std::chrono::seconds(90));
        for (auto& r : all) net::post(r->strand, [&room = *r] { room.typeNext(); });
        std::this_thread::sleep_for(std::chrono::seconds(10));
        shared.stop = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ioc.stop();
        for (auto& t : threads) t.join();
        all.clear();
        std::vector<double> l = shared.latencies;
        state.counters["p50_ms"] = percentile(l, 0.50);
        state.counters["p99_ms"] = percentile(l, 0.99);
        state.counters["max_ms"] = l.empty() ? 0 : *std::max_element(l.begin(), l.end());
        state.counters["keys"] = static_cast<double>(shared.keys);
        state.counters["refused"] = static_cast<double>(shared.refused);
        state.counters["rooms_ready"] = ready ? rooms : shared.ready.load();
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
                c.send(json{{"type", "create"}, {"v", 1}, {"seed", kSeed}}.dump());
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
        if (!waitFor([&] { return httpGet(a.port(), "/health") == all; }, std::chrono::seconds(30)))
            throw std::runtime_error("the rooms were not made");
        a.kill9();
        const auto killed = Clock::now();
        const bool served = waitFor([&] { return httpGet(b.port(), "/health") == all; }, std::chrono::seconds(60));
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
            r.seed = kSeed;
            r.created = "2026-12-21T10:00:00Z";
            r.tokenHashes[0] = std::string(64, 'a');
            store.create(r);
        }
        const double withRooms = redis.usedMemory();
        const auto& keys = fourPlayerMatch();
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
