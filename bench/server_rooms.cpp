// The room server under load, on loopback, the real vorx-server in a
// process of its own:
//   RoundTrip/1000/50/250  1,000 rooms of 4 clients play the same whole
//                    match, each key typed 50..250 ms (uniformly) after the
//                    previous one came back (a brisk typist; /20/100 is a
//                    frantic one): the time from a key sent to all four clients
//                    having it (p50_ms, p99_ms, max_ms), the keys accepted
//                    (keys), the server's CPU per accepted key (cpu_us_per_key)
//   WaitingRooms/10000  the server's resident memory per room waiting at its
//                    first key, with 10,000 rooms (bytes_per_room)
//   CatchUp/2000     a watcher joining a room 2,000 keys in: connect, join,
//                    the welcome with every key, and the game played through
//                    them headless (catch_up_ms)
// Every loop is bounded in count and time. Run one with
//   build/server_rooms --benchmark_filter=RoundTrip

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
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "host/common/key_notation.h"
#include "host/net/websocket_client.h"
#include "host/script/headless_host.h"
#include "seated_keys.h"
#include "server/file_room_store.h"
#include "server_process.h"
#include "shell/shell.h"

using namespace vorx;
namespace beast = boost::beast;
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

struct Room;

// One client connection of a room; its handlers run on the room's strand.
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
    tcp::endpoint server;
    std::atomic<int> ready{0}, failed{0};
    std::atomic<bool> typing{false}, stop{false};
    std::atomic<std::uint64_t> keys{0}, refused{0};
    std::mutex mutex;
    std::vector<double> latencies;  // ms
};

struct Room {
    Room(net::io_context& ioc, Shared& shared, int index, int minGap, int maxGap)
        : strand(net::make_strand(ioc)), timer(strand), shared(shared), rng(static_cast<unsigned>(index)),
          minGap(minGap), maxGap(maxGap) {}
    net::strand<net::io_context::executor_type> strand;
    net::steady_timer timer;
    Shared& shared;
    std::mt19937 rng;
    int minGap, maxGap;  // ms between a key's echo and the next key
    std::string code;
    std::vector<std::shared_ptr<Client>> clients;  // by seat - 1
    int joined = 0;
    std::size_t next = 0;  // the next key of the match to send
    std::vector<int> got;  // how many clients have key n
    Clock::time_point sentAt;

    void onMessage(Client& c, const json& m) {
        const std::string type = m["type"];
        if (type == "welcome") {
            if (c.seat == 1) {
                code = m["room"];
                for (int s = 2; s <= 4; ++s) {
                    auto joiner = std::make_shared<Client>(strand, *this, s);
                    clients.push_back(joiner);
                    joiner->open(shared.server, {{"type", "join"}, {"v", 1}, {"room", code}, {"seat", s}});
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
    // The next key after a typist's pause.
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

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
    return v[i];
}

template <class Done>
bool waitFor(Done done, std::chrono::seconds limit) {
    auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

void BM_RoundTrip(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    const int minGap = static_cast<int>(state.range(1)), maxGap = static_cast<int>(state.range(2));
    fourPlayerMatch();
    for (auto _ : state) {
        bench::BenchServer server;
        net::io_context ioc;
        Shared shared;
        shared.server = tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port());
        std::vector<std::unique_ptr<Room>> all;
        for (int i = 0; i < rooms; ++i) {
            all.push_back(std::make_unique<Room>(ioc, shared, i, minGap, maxGap));
            Room& r = *all.back();
            auto creator = std::make_shared<Client>(r.strand, r, 1);
            r.clients.push_back(creator);
            net::post(r.strand, [creator, &shared] {
                creator->open(shared.server, {{"type", "create"}, {"v", 1}, {"seed", kSeed}});
            });
        }
        auto work = net::make_work_guard(ioc);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) threads.emplace_back([&] { ioc.run(); });
        bool ready = waitFor([&] { return shared.ready + shared.failed >= rooms; }, std::chrono::seconds(60));
        double cpu0 = server.cpuSeconds();
        for (auto& r : all) net::post(r->strand, [&room = *r] { room.typeNext(); });
        std::this_thread::sleep_for(std::chrono::seconds(10));
        shared.stop = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        double cpu = server.cpuSeconds() - cpu0;
        ioc.stop();
        for (auto& t : threads) t.join();
        all.clear();
        std::vector<double> l = shared.latencies;
        state.counters["p50_ms"] = percentile(l, 0.50);
        state.counters["p99_ms"] = percentile(l, 0.99);
        state.counters["max_ms"] = l.empty() ? 0 : *std::max_element(l.begin(), l.end());
        state.counters["keys"] = static_cast<double>(shared.keys);
        state.counters["cpu_us_per_key"] = shared.keys ? cpu * 1e6 / static_cast<double>(shared.keys) : 0;
        state.counters["refused"] = static_cast<double>(shared.refused);
        state.counters["rooms_ready"] = ready ? rooms : shared.ready.load();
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
    std::vector<tools::SeatedKey> keys = tools::seatedMatchKeys(kSeed, tools::peopleOnly(4, 5), 8);
    if (keys.size() < keysIn) throw std::runtime_error("the matches are too short");
    // The room is made as a file the server brings back when it starts,
    // which is quicker than typing 2,000 keys within the rate limit.
    const std::string room = "00000000c0ffee00";
    bench::BenchServer server(4, [&](const std::string& data) {
        server::FileRoomStore store(data);
        server::RoomRecord r;
        r.code = room;
        r.seed = kSeed;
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
BENCHMARK(BM_WaitingRooms)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CatchUp)->Arg(2000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
