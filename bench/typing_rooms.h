#pragma once
// Rooms of four clients typing one whole match against real servers on
// loopback, for the key round trip: each key typed minGap..maxGap ms
// (uniformly) after the previous one came back to all four clients, the
// time from sending it to the fourth echo noted. Room i is made on server
// i mod N and its seat s joins through server (i + s - 1) mod N, so with
// several servers of one store every room has players relayed to it; with
// one server everyone reaches that one.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "host/common/key_notation.h"
#include "seated_keys.h"

namespace vorx::bench {

constexpr std::uint32_t kMatchSeed = 2026;

inline const std::vector<tools::SeatedKey>& fourPlayerMatch() {
    static const std::vector<tools::SeatedKey> keys = tools::seatedMatchKeys(kMatchSeed, tools::peopleOnly(4, 3));
    return keys;
}

template <class Done>
bool waitFor(Done done, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// The value below which a share `p` of `v` lies (reorders `v`).
inline double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
    return v[i];
}

class TypingRooms {
    using tcp = boost::asio::ip::tcp;
    using json = nlohmann::json;
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
    using Clock = std::chrono::steady_clock;
    struct Room;

    // One client connection of a room; its handlers run on the room's strand.
    struct Client : std::enable_shared_from_this<Client> {
        Client(Strand strand, Room& room, int seat) : ws(strand), room(room), seat(seat) {}
        void open(const tcp::endpoint& at, json hello) {
            boost::beast::get_lowest_layer(ws).async_connect(
                at, [self = this->shared_from_this(), hello](boost::beast::error_code ec) {
                    if (ec) return void(++self->room.shared.failed);
                    boost::beast::get_lowest_layer(self->ws).socket().set_option(tcp::no_delay(true));
                    self->ws.async_handshake("127.0.0.1", "/ws", [self, hello](boost::beast::error_code ec2) {
                        if (ec2) return void(++self->room.shared.failed);
                        self->ws.text(true);
                        self->send(hello.dump());
                        self->read();
                    });
                });
        }
        void send(std::string text) {
            out.push_back(std::move(text));
            if (out.size() == 1) write();
        }
        void write() {
            ws.async_write(boost::asio::buffer(out.front()),
                           [self = this->shared_from_this()](boost::beast::error_code ec, std::size_t) {
                               if (ec) return;
                               self->out.pop_front();
                               if (!self->out.empty()) self->write();
                           });
        }
        void read() {
            ws.async_read(buffer, [self = this->shared_from_this()](boost::beast::error_code ec, std::size_t) {
                if (ec) return;
                json m = json::parse(boost::beast::buffers_to_string(self->buffer.data()));
                self->buffer.consume(self->buffer.size());
                self->room.onMessage(*self, m);
                self->read();
            });
        }

        boost::beast::websocket::stream<boost::beast::tcp_stream> ws;
        Room& room;
        int seat;
        boost::beast::flat_buffer buffer;
        std::deque<std::string> out;
    };

    struct Shared {
        std::vector<tcp::endpoint> servers;
        std::atomic<int> ready{0}, failed{0};
        std::atomic<bool> stop{false};
        std::atomic<std::uint64_t> keys{0}, refused{0};
        std::mutex mutex;
        std::vector<double> latencies;  // ms
    };

    struct Room {
        Room(boost::asio::io_context& ioc, Shared& shared, int index, int minGap, int maxGap)
            : strand(boost::asio::make_strand(ioc)), timer(strand), shared(shared), index(index),
              rng(static_cast<unsigned>(index)), minGap(minGap), maxGap(maxGap) {}
        Strand strand;
        boost::asio::steady_timer timer;
        Shared& shared;
        int index;
        std::mt19937 rng;
        int minGap, maxGap;  // ms between a key's echo and the next key
        std::string code;
        std::vector<std::shared_ptr<Client>> clients;  // by seat - 1
        int joined = 0;
        std::size_t next = 0;  // the next key of the match to send
        std::vector<int> got;  // how many clients have key n
        Clock::time_point sentAt;

        const tcp::endpoint& serverOf(int seat) const {
            return shared.servers[static_cast<std::size_t>(index + seat - 1) % shared.servers.size()];
        }
        void onMessage(Client& c, const json& m) {
            const std::string type = m["type"];
            if (type == "welcome") {
                if (c.seat == 1) {
                    code = m["room"];
                    for (int s = 2; s <= 4; ++s) {
                        auto joiner = std::make_shared<Client>(strand, *this, s);
                        clients.push_back(joiner);
                        joiner->open(serverOf(s), {{"type", "join"}, {"v", 1}, {"room", code}, {"seat", s}});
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
            timer.async_wait([this](boost::beast::error_code ec) {
                if (ec || shared.stop) return;
                const auto& k = fourPlayerMatch()[next];
                sentAt = Clock::now();
                clients[static_cast<std::size_t>(k.seat - 1)]->send(
                    json{{"type", "key"}, {"key", writeKeyNotation({k.key})}, {"at", next}}.dump());
            });
        }
    };

public:
    // Makes the rooms (their clients on four threads) and waits, at most
    // `limit`, until every room has its four players; false if some never
    // did.
    bool seat(std::vector<tcp::endpoint> servers, int rooms, int minGap, int maxGap, std::chrono::seconds limit) {
        fourPlayerMatch();
        shared_.servers = std::move(servers);
        for (int i = 0; i < rooms; ++i) {
            rooms_.push_back(std::make_unique<Room>(ioc_, shared_, i, minGap, maxGap));
            Room& r = *rooms_.back();
            auto creator = std::make_shared<Client>(r.strand, r, 1);
            r.clients.push_back(creator);
            boost::asio::post(r.strand, [creator, &r] {
                creator->open(r.serverOf(1), {{"type", "create"}, {"v", 1}, {"seed", kMatchSeed}});
            });
        }
        for (int t = 0; t < 4; ++t) threads_.emplace_back([this] { ioc_.run(); });
        return waitFor([&] { return shared_.ready + shared_.failed >= rooms; }, limit);
    }

    // Every room types for `time`; then no room sends another key, and the
    // keys on their way have a moment to come back.
    void type(std::chrono::seconds time) {
        for (auto& r : rooms_) boost::asio::post(r->strand, [&room = *r] { room.typeNext(); });
        std::this_thread::sleep_for(time);
        shared_.stop = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    std::uint64_t keys() const { return shared_.keys; }

    // The counters of the round trip; `ready` is what seat() gave.
    void report(benchmark::State& state, bool ready) {
        stopClients();
        std::vector<double> l = shared_.latencies;
        state.counters["p50_ms"] = percentile(l, 0.50);
        state.counters["p99_ms"] = percentile(l, 0.99);
        state.counters["max_ms"] = l.empty() ? 0 : *std::max_element(l.begin(), l.end());
        state.counters["keys"] = static_cast<double>(shared_.keys);
        state.counters["refused"] = static_cast<double>(shared_.refused);
        state.counters["rooms_ready"] = ready ? static_cast<double>(rooms_.size()) : shared_.ready.load();
    }

    ~TypingRooms() { stopClients(); }

private:
    void stopClients() {
        shared_.stop = true;
        ioc_.stop();
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

    boost::asio::io_context ioc_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_ = boost::asio::make_work_guard(ioc_);
    Shared shared_;
    std::vector<std::unique_ptr<Room>> rooms_;
    std::vector<std::thread> threads_;
};

}  // namespace vorx::bench
