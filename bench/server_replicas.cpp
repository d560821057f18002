// Servers on a Redis kept on several machines (a primary, its replicas and
// three sentinels, all on loopback, every Redis writing each write to its
// disk before it answers), each vorx-server in a process of its own:
//   PrimaryKilled/R/N/S  three servers and 30 rooms, each with one typist
//                  typing a key every 50 ms after the last came back; the
//                  primary is killed with SIGKILL N times, and each time
//                  started again at once when Sentinel has promoted a
//                  replica (R replicas besides the primary): S=1 as the
//                  README has a host's service start it, as the replica of
//                  the primary Sentinel names; S=0 as it was, a primary,
//                  which Sentinel makes a replica some 10 s later. Figures:
//                  the time from the kill until every room has had a key it
//                  sent after the kill echoed (back_s_max, the worst of the
//                  N; back_s_mean), and the keys some client was shown that
//                  the log on the primary of the end does not hold (lost;
//                  of shown). With one replica the rooms wait for the old
//                  primary to be a replica again, as a key is echoed only
//                  once a replica has it; with two they play on with the
//                  other. Each kill's moments go to stderr, in seconds from
//                  the kill: the sentinels' +sdown, +odown, +switch-master
//                  and +convert-to-slave (the first any of them announced),
//                  when each server said it follows the new primary, when
//                  the new primary had all its replicas in step, and when
//                  the first and the last room played again.
//   RoundTrip/1000/50/250/W  1,000 rooms over three servers, each made on
//                  one server with its other three players on the three
//                  (two relayed), playing one whole match, each key typed
//                  50..250 ms after the previous came back, one replica; W=1
//                  echoes a key once the replica confirmed it (WAIT 1, the
//                  default with Sentinel), W=0 does not wait: the time from
//                  a key sent to all four clients having it (p50_ms, p99_ms,
//                  max_ms), the keys accepted (keys).
// Every loop is bounded in count and time. Run one with
//   build/server_replicas --benchmark_filter=PrimaryKilled/1/20/1

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "host/common/key_notation.h"
#include "host/net/websocket_client.h"
#include "replicated_redis.h"
#include "server/store/redis_room_store.h"
#include "server_process.h"
#include "typing_rooms.h"

using namespace vorx;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> nodeArgs(const bench::ReplicatedRedis& redis, const std::string& name,
                                  std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--redis-sentinel", redis.sentinelList(), "--redis-master",
                                     bench::ReplicatedRedis::kMaster, "--node-name", name};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// One room's only player, on one server, typing the whole match from seat
// 1 (the seats nobody took are its to type for) on a thread of its own. A
// key the server could not keep is sent again; a line the server closed is
// joined again with the token. Every key it is shown is noted.
class Typist {
public:
    Typist(std::uint16_t port, std::atomic<bool>& stop) : port_(port), stop_(stop) {
        thread_ = std::thread([this] { run(); });
    }
    ~Typist() { thread_.join(); }

    // When a key was last echoed to it.
    Clock::time_point lastEcho() const { return Clock::time_point(Clock::duration(lastEcho_.load())); }
    // When the first key it sent after `t` was echoed (a key echoed just
    // after `t` that was sent before does not say the room plays again);
    // nothing before that.
    std::optional<Clock::time_point> echoOfKeySentAfter(Clock::time_point t) const {
        std::lock_guard lock(mutex_);
        for (auto it = echoes_.rbegin(); it != echoes_.rend() && it->echoed > t; ++it)
            if (it->sent > t && (std::next(it) == echoes_.rend() || std::next(it)->sent <= t)) return it->echoed;
        return std::nullopt;
    }
    // Every key it was shown, by room and number.
    std::map<std::pair<std::string, std::size_t>, std::string> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    std::uint64_t echoed() const { return echoed_; }
    // The room and the last thing the server said, for a typist that
    // stopped playing.
    std::string last() const {
        std::lock_guard lock(mutex_);
        return room_ + " at key " + std::to_string(at_) + ": " + last_;
    }

private:
    bool enter() {
        try {
            client_ = std::make_unique<WebSocketClient>();
            client_->connect("127.0.0.1", port_, std::chrono::seconds(3));
            json hello = room_.empty()
                             ? json{{"type", "create"}, {"v", 1}, {"seed", bench::kMatchSeed}}
                             : json{{"type", "join"}, {"v", 1}, {"room", room_}, {"seat", 1}, {"token", token_}};
            client_->send(hello.dump());
            for (auto until = Clock::now() + std::chrono::seconds(3); Clock::now() < until;) {
                auto text = client_->receive(std::chrono::milliseconds(200));
                if (!text) {
                    if (!client_->connected()) {
                        note("joining, the line closed: " + client_->closeReason());
                        return false;
                    }
                    continue;
                }
                json m = json::parse(*text);
                note(m.dump());
                if (m["type"] != "welcome") continue;
                room_ = m["room"];
                if (m.contains("token")) token_ = m["token"];
                at_ = m["keys"].size();
                std::lock_guard lock(mutex_);
                for (std::size_t i = 0; i < at_; ++i) shown_[{room_, i + 1}] = m["keys"][i][1];
                return true;
            }
        } catch (const std::exception& e) {
            note(std::string("joining: ") + e.what());
        }
        return false;
    }
    void run() {
        const auto& keys = bench::fourPlayerMatch();
        while (!stop_) {
            if (!client_ || !client_->connected()) {
                // A refused join is counted against the address, which all
                // the typists share: they come back as slowly as a client.
                if (!enter()) std::this_thread::sleep_for(std::chrono::seconds(1));
                continue;
            }
            if (at_ >= keys.size()) {  // the match is over: another room
                room_.clear();
                client_.reset();
                continue;
            }
            try {
                client_->send(json{{"type", "key"}, {"key", writeKeyNotation({keys[at_].key})}, {"at", at_}}.dump());
                sent_ = Clock::now();
            } catch (const std::exception&) {
                continue;
            }
            for (auto until = Clock::now() + std::chrono::seconds(15); Clock::now() < until && !stop_;) {
                auto text = client_->receive(std::chrono::milliseconds(100));
                if (!text) {
                    if (!client_->connected()) break;
                    continue;
                }
                json m = json::parse(*text);
                if (m["type"] != "key" && m["type"] != "presence") note(m.dump());
                if (m["type"] == "key") {
                    const std::size_t n = m["n"];
                    {
                        std::lock_guard lock(mutex_);
                        shown_[{room_, n}] = m["key"];
                    }
                    if (n == at_ + 1) {
                        at_ = n;
                        ++echoed_;
                        const Clock::time_point now = Clock::now();
                        lastEcho_ = now.time_since_epoch().count();
                        {
                            std::lock_guard lock(mutex_);
                            echoes_.push_back({sent_, now});
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        break;
                    }
                } else if (m["type"] == "refused" && m["at"] == at_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    break;
                }
            }
        }
    }

    void note(const std::string& what) {
        std::lock_guard lock(mutex_);
        last_ = what.substr(0, 200);
    }

    std::uint16_t port_;
    std::atomic<bool>& stop_;
    std::unique_ptr<WebSocketClient> client_;
    std::string room_, token_;
    std::size_t at_ = 0;
    std::atomic<Clock::rep> lastEcho_{0};
    struct Echo {
        Clock::time_point sent, echoed;
    };
    Clock::time_point sent_;
    std::vector<Echo> echoes_;  // in order
    std::atomic<std::uint64_t> echoed_{0};
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::size_t>, std::string> shown_;
    std::string last_;
    std::thread thread_;
};

// The lines a server writes to its log from now on, read as they come.
class LogTail {
public:
    explicit LogTail(std::string path) : path_(std::move(path)) {
        std::ifstream in(path_, std::ios::ate);
        at_ = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    }
    // Whether a line written since the last call holds `text`.
    bool saw(const std::string& text) {
        std::ifstream in(path_);
        in.seekg(at_);
        std::string line;
        bool found = false;
        while (std::getline(in, line)) {
            if (in.eof()) break;  // half a line: read again next time
            at_ += static_cast<std::streamoff>(line.size() + 1);
            found = found || line.find(text) != std::string::npos;
        }
        return found;
    }

private:
    std::string path_;
    std::streamoff at_ = 0;
};

// One kill's moments, in seconds from the kill; negative: never seen.
struct Moments {
    double sdown = -1, odown = -1, switched = -1, restarted = -1, convert = -1, online = -1, first = -1, last = -1;
    std::vector<double> follow;
};

void printMoments(int kill, const Moments& m) {
    std::string follow;
    for (double f : m.follow) follow += (follow.empty() ? "" : " ") + std::to_string(f).substr(0, 5);
    std::fprintf(stderr,
                 "kill %2d: +sdown %.2f  +odown %.2f  +switch-master %.2f  servers follow [%s]  old primary restarted %.2f  "
                 "+convert-to-slave %.2f  replicas in step %.2f  first room plays %.2f  last room plays %.2f\n",
                 kill, m.sdown, m.odown, m.switched, follow.c_str(), m.restarted, m.convert, m.online, m.first, m.last);
}

void BM_PrimaryKilled(benchmark::State& state) {
    const int replicas = static_cast<int>(state.range(0)), kills = static_cast<int>(state.range(1));
    const bool asReplica = state.range(2) != 0;
    constexpr int kRooms = 30;
    for (auto _ : state) {
        bench::ReplicatedRedis redis(replicas);
        std::vector<std::unique_ptr<bench::BenchServer>> servers;
        for (const char* name : {"a", "b", "c"})
            servers.push_back(std::make_unique<bench::BenchServer>(4, nullptr, nodeArgs(redis, name)));
        std::atomic<bool> stop{false};
        std::vector<std::unique_ptr<Typist>> typists;
        for (int i = 0; i < kRooms; ++i)
            typists.push_back(std::make_unique<Typist>(servers[static_cast<std::size_t>(i % 3)]->port(), stop));
        std::vector<double> back;
        int failed = 0;
        for (int k = 0; k < kills; ++k) {
            // Every room plays, then the primary dies.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto playing = Clock::now() - std::chrono::milliseconds(500);
            for (auto& t : typists)
                if (t->lastEcho() < playing) ++failed;
            const int primary = redis.primary();
            std::vector<LogTail> logs;
            for (auto& s : servers) logs.emplace_back(s->logPath());
            redis.kill9(primary);
            const auto killed = Clock::now();
            auto since = [&](Clock::time_point t) { return std::chrono::duration<double>(t - killed).count(); };
            Moments m;
            m.follow.assign(servers.size(), -1);
            std::vector<Clock::time_point> again(typists.size());
            int promoted = -1;
            const bool all = bench::waitFor(
                [&] {
                    if (promoted < 0) {
                        const int p = redis.primary();
                        if (p >= 0 && p != primary) {
                            // The machine comes back as soon as the replica is
                            // promoted: the best a single replica allows.
                            promoted = p;
                            m.restarted = since(Clock::now());
                            if (asReplica)
                                redis.restartAsReplicaOf(primary, p);
                            else
                                redis.restart(primary);
                        }
                    } else if (m.online < 0 && redis.replicasOnline(promoted) == replicas) {
                        m.online = since(Clock::now());
                    }
                    for (std::size_t i = 0; i < logs.size(); ++i)
                        if (m.follow[i] < 0 && logs[i].saw("the store's primary vorx is now"))
                            m.follow[i] = since(Clock::now());
                    bool every = true;
                    for (std::size_t i = 0; i < typists.size(); ++i) {
                        if (again[i] == Clock::time_point{})
                            if (auto t = typists[i]->echoOfKeySentAfter(killed)) again[i] = *t;
                        every = every && again[i] != Clock::time_point{};
                    }
                    return every && m.online >= 0;
                },
                std::chrono::seconds(90));
            if (!all) {
                ++failed;
                for (std::size_t i = 0; i < typists.size(); ++i)
                    if (again[i] == Clock::time_point{})
                        std::fprintf(stderr, "kill %d: room %zu plays no more: %s\n", k + 1, i, typists[i]->last().c_str());
            }
            for (Clock::time_point t : again)
                if (t != Clock::time_point{} && (m.first < 0 || since(t) < m.first)) m.first = since(t);
            m.last = since(*std::max_element(again.begin(), again.end()));
            back.push_back(m.last);
            const bench::SentinelEvents& events = redis.events();
            const std::string old = "master vorx 127.0.0.1 " + std::to_string(redis.port(primary));
            if (auto t = events.first("+sdown", old, killed)) m.sdown = since(*t);
            if (auto t = events.first("+odown", old, killed)) m.odown = since(*t);
            if (auto t = events.first("+switch-master", "vorx ", killed)) m.switched = since(*t);
            if (auto t = events.first("+convert-to-slave", "slave 127.0.0.1:" + std::to_string(redis.port(primary)),
                                      killed))
                m.convert = since(*t);
            printMoments(k + 1, m);
            if (promoted < 0) redis.restart(primary);
            // The killed one is a replica again before the next kill.
            if (!redis.healthy(std::chrono::seconds(60))) ++failed;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        stop = true;
        std::uint64_t echoed = 0;
        std::map<std::pair<std::string, std::size_t>, std::string> shown;
        for (auto& t : typists) {
            echoed += t->echoed();
            auto s = t->shown();
            shown.insert(s.begin(), s.end());
        }
        typists.clear();
        // Every key shown is in the log on the primary of the end.
        store::RedisConnection c(bench::local(redis.port(redis.primary())));
        store::RedisRoomStore reader(c, {"bench-reader"});
        std::map<std::string, std::vector<std::string>> logs;
        std::uint64_t lost = 0;
        for (const auto& [at, key] : shown) {
            auto it = logs.find(at.first);
            if (it == logs.end()) {
                std::optional<store::StoredRoom> room = reader.loadRoom(at.first);
                it = logs.emplace(at.first, room ? std::vector<std::string>(room->record.keys.begin(),
                                                                            room->record.keys.end())
                                                 : std::vector<std::string>{})
                         .first;
            }
            if (at.second > it->second.size() || writeKeyNotation({it->second[at.second - 1]}) != key) ++lost;
        }
        double sum = 0;
        for (double b : back) sum += b;
        state.counters["back_s_max"] = back.empty() ? -1 : *std::max_element(back.begin(), back.end());
        state.counters["back_s_mean"] = back.empty() ? -1 : sum / static_cast<double>(back.size());
        state.counters["kills"] = kills;
        state.counters["lost"] = static_cast<double>(lost);
        state.counters["shown"] = static_cast<double>(shown.size());
        state.counters["echoed"] = static_cast<double>(echoed);
        state.counters["failed"] = failed;
    }
}

void BM_RoundTrip(benchmark::State& state) {
    const bool wait = state.range(3) != 0;
    for (auto _ : state) {
        bench::ReplicatedRedis redis(1);
        std::vector<std::unique_ptr<bench::BenchServer>> servers;
        std::vector<boost::asio::ip::tcp::endpoint> endpoints;
        for (const char* name : {"a", "b", "c"}) {
            servers.push_back(std::make_unique<bench::BenchServer>(
                4, nullptr, nodeArgs(redis, name, {"--redis-wait-ms", wait ? "1000" : "0"})));
            endpoints.emplace_back(boost::asio::ip::make_address("127.0.0.1"), servers.back()->port());
        }
        bench::TypingRooms rooms;
        const bool ready = rooms.seat(endpoints, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                      static_cast<int>(state.range(2)), std::chrono::seconds(90));
        rooms.type(std::chrono::seconds(10));
        rooms.report(state, ready);
    }
}

}  // namespace

BENCHMARK(BM_PrimaryKilled)->Args({1, 20, 1})->Args({2, 20, 1})->Args({1, 5, 0})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RoundTrip)->Args({1000, 50, 250, 1})->Args({1000, 50, 250, 0})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
