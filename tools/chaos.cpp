// vorx-chaos: nodes on one Redis, played by many rooms through a small TCP
// balancer, while nodes are killed and paused and Redis is restarted; then
// the judge: no node aborted, every room's log in Redis is the start of the
// match planned for it, and every client's keys are the room's log.
//
//   vorx-chaos [--rooms N] [--seconds S] [--fault-every S] [--redis-every S] [--seed N]
//              [--server PATH]
//
// Defaults: 40 rooms of 2 to 4 players, 120 s, a fault every 20 s (kill -9
// of a node, restarted a second later, or a SIGSTOP of 5 to 10 s), Redis
// restarted every 60 s, stopped and killed with -9 in turn; Redis writes
// each key to disk before it answers (appendonly, appendfsync always), so
// a kill loses no key any player was sent. The players speak as the
// protocol's clients do: a ping every 2 s, a line silent for 5 s is dead,
// a gap in the keys asks for the log again. The faults are printed on
// stderr as they come, and so is what each player whose keys are not its
// room's last did, with what the balancer did with its line. Everything runs on 127.0.0.1, on free
// ports and in a scratch folder removed at the end. --server names the
// vorx-server to run (default: the one built with this tool; a copy lets
// the tree be rebuilt during a long run). The counts are printed;
// the exit status is 0 when the judge found nothing, 1 otherwise.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "host/common/key_notation.h"
#include "seated_keys.h"
#include "server/store/redis_room_store.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const Clock::time_point gStart = Clock::now();
std::string stamp() {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f ", std::chrono::duration<double>(Clock::now() - gStart).count());
    return b;
}
std::mutex gTraceMutex;
std::map<int, std::string> gBalancerTrace;  // client port -> what the balancer did with it
void btrace(int port, const std::string& what) {
    std::lock_guard lock(gTraceMutex);
    gBalancerTrace[port] += stamp() + what + "; ";
}

int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool portAnswers(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// A program of the run on a port of its own: started, signalled, and
// waited for; a death it was not sent is what the judge counts.
class Process {
public:
    Process(std::string name, std::vector<std::string> args, std::string log)
        : name_(std::move(name)), args_(std::move(args)), log_(std::move(log)) {}
    ~Process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void start(int port) {
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            // Nothing of this process goes with it: the balancer's and the
            // players' sockets are open here, and a copy held by a node or
            // by Redis would keep every line it knew of open after the tool
            // closed its own end (no FIN until that program dies).
            ::close_range(3, ~0u, 0);
            std::vector<char*> argv;
            for (std::string& a : args_) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        const auto deadline = Clock::now() + 30s;
        while (!portAnswers(port) && Clock::now() < deadline) {
            reap();
            if (pid_ <= 0) break;
            std::this_thread::sleep_for(20ms);
        }
    }
    // Whether it ended of itself (not by our SIGKILL): an abort.
    void reap() {
        if (pid_ <= 0) return;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return;
        pid_ = -1;
        if (!killed_) {
            ++aborts;
            std::cerr << name_ << " ended by itself: "
                      << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                              : "status " + std::to_string(WEXITSTATUS(status)))
                      << "\n";
        }
    }
    void signal(int s) {
        if (pid_ > 0) ::kill(pid_, s);
    }
    void kill9() {
        if (pid_ <= 0) return;
        killed_ = true;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        killed_ = false;
    }
    // SIGTERM and the exit status (-1: a signal, or it did not end in 15 s).
    int stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + 15s;
        int status = 0;
        while (Clock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        kill9();
        return -1;
    }
    bool running() const { return pid_ > 0; }
    const std::string& log() const { return log_; }
    int aborts = 0;

private:
    std::string name_;
    std::vector<std::string> args_;
    std::string log_;
    pid_t pid_ = -1;
    bool killed_ = false;
};

// A TCP front for the nodes: each new connection goes to the next node
// whose /health answered lately, and its bytes are passed both ways.
class Balancer {
public:
    Balancer(net::io_context& ioc, std::vector<int> nodes)
        : ioc_(ioc), acceptor_(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)), nodes_(std::move(nodes)),
          healthy_(nodes_.size()) {
        for (auto& h : healthy_) h = true;
        accept();
        prober_ = std::thread([this] { probe(); });
    }
    ~Balancer() {
        stopping_ = true;
        prober_.join();
    }
    int port() const { return acceptor_.local_endpoint().port(); }

private:
    void accept() {
        acceptor_.async_accept(net::make_strand(ioc_), [this](beast::error_code ec, tcp::socket s) {
            if (ec) return;
            auto down = std::make_shared<tcp::socket>(std::move(s));
            beast::error_code e;
            const int port = down->remote_endpoint(e).port();
            btrace(port, "accepted");
            connectUp(down, 0);
            accept();
        });
    }
    void connectUp(std::shared_ptr<tcp::socket> down, std::size_t tries) {
        beast::error_code e0;
        const int cport = down->remote_endpoint(e0).port();
        if (tries >= nodes_.size()) {
            btrace(cport, "no node");
            return;
        }
        std::size_t pick = next_++ % nodes_.size();
        for (std::size_t i = 0; i < nodes_.size() && !healthy_[pick]; ++i) pick = (pick + 1) % nodes_.size();
        auto up = std::make_shared<tcp::socket>(down->get_executor());
        up->async_connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(nodes_[pick])),
                          [this, down, up, tries, pick, cport](beast::error_code ec) {
                              btrace(cport, "connect node " + std::to_string(pick) + ": " + ec.message());
                              if (ec) return connectUp(down, tries + 1);
                              beast::error_code ignored;
                              up->set_option(tcp::no_delay(true), ignored);
                              down->set_option(tcp::no_delay(true), ignored);
                              pipe(down, up, cport, "down");
                              pipe(up, down, cport, "up");
                          });
    }
    static void pipe(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to, int cport, const char* side) {
        auto buf = std::make_shared<std::array<char, 16384>>();
        from->async_read_some(net::buffer(*buf), [from, to, buf, cport, side](beast::error_code ec, std::size_t n) {
            if (ec) {
                btrace(cport, std::string(side) + " read: " + ec.message());
                beast::error_code ignored;
                to->close(ignored);
                from->close(ignored);
                return;
            }
            net::async_write(*to, net::buffer(*buf, n), [from, to, buf, cport, side](beast::error_code ec2, std::size_t) {
                if (ec2) {
                    btrace(cport, std::string(side) + " write: " + ec2.message());
                    beast::error_code ignored;
                    from->close(ignored);
                    return;
                }
                pipe(from, to, cport, side);
            });
        });
    }
    // Each node's /health, asked with a deadline on every step: a paused
    // node takes the connection (its kernel does) and never answers, and a
    // probe that waited for it would leave it marked healthy meanwhile.
    void probe() {
        while (!stopping_) {
            for (std::size_t i = 0; i < nodes_.size(); ++i) {
                net::io_context io;
                beast::tcp_stream s(io);
                beast::http::request<beast::http::empty_body> req(beast::http::verb::get, "/health", 11);
                req.set(beast::http::field::host, "127.0.0.1");
                beast::flat_buffer b;
                beast::http::response<beast::http::string_body> res;
                bool ok = false;
                s.expires_after(300ms);
                s.async_connect(
                    tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(nodes_[i])),
                    [&](beast::error_code ec) {
                        if (ec) return;
                        beast::http::async_write(s, req, [&](beast::error_code ec2, std::size_t) {
                            if (ec2) return;
                            beast::http::async_read(s, b, res, [&](beast::error_code ec3, std::size_t) {
                                ok = !ec3 && res.result() == beast::http::status::ok;
                            });
                        });
                    });
                io.run();
                healthy_[i] = ok;
            }
            std::this_thread::sleep_for(200ms);
        }
    }

    net::io_context& ioc_;
    tcp::acceptor acceptor_;
    std::vector<int> nodes_;
    std::vector<std::atomic<bool>> healthy_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stopping_{false};
    std::thread prober_;
};

struct Totals {
    std::atomic<std::uint64_t> refused{0}, errors{0}, reconnects{0};
    // Lines found dead by the keepalive; keys that came past a gap (a key
    // missing before them: the line lost one); welcomes whose log does not
    // start with the keys the player had (a server that welcomed it from an
    // older log than the room's).
    std::atomic<std::uint64_t> deadLines{0}, gaps{0}, staleWelcomes{0};
    std::atomic<bool> typing{true};
    std::mutex mutex;
    double longestWaitMs = 0;
    std::string longestWaitWhere;  // which player's, and when it ended
    std::deque<std::string> longestWaitTrace;  // what that player's line did up to then
    std::vector<std::string> notes;
};

struct Room;

// One player of a room: connects through the balancer, joins its seat (its
// token once it has one), types its seat's keys at its own waits, and after
// a lost line comes again and sends its un-echoed key at the same count.
struct Player : std::enable_shared_from_this<Player> {
    Player(Room& room, int seat);
    void connect();
    void lost(int generation);
    void onMessage(const json& m);
    void maybeType();
    void send(std::string text);
    void write(int generation);
    void read(int generation);
    void keepAlive(int generation);

    Room& room;
    int seat;
    std::unique_ptr<websocket::stream<beast::tcp_stream>> ws;
    int generation = 0;
    bool open = false, welcomed = false, typingSoon = false;
    std::deque<std::string> out;
    beast::flat_buffer buffer;
    net::steady_timer again, think, alive;
    Clock::time_point lastFrame, lastPing;
    std::string token;
    std::vector<std::string> log;     // the room's keys as this player has them
    std::optional<std::size_t> sent;  // the count its un-echoed key was sent at
    Clock::time_point lastKey = Clock::now();
    int pause = 100;  // ms before the next try to connect
    std::deque<std::string> trace;
    int port = 0;
    void note(const std::string& what) {
        trace.push_back(stamp() + what);
        if (trace.size() > 40) trace.pop_front();
    }
};

// A planned match of `players` people from the first seed from `seed` on
// whose run ends at the title (a few end otherwise, and plan no match).
std::pair<std::uint32_t, std::vector<vorx::tools::SeatedKey>> planFrom(std::uint32_t seed, int players) {
    for (;; seed += 7919) {
        try {
            return {seed, vorx::tools::seatedMatchKeys(seed, vorx::tools::peopleOnly(players, 2))};
        } catch (const std::runtime_error&) {
        }
    }
}

struct Room {
    Room(net::io_context& ioc, Totals& totals, tcp::endpoint front, int index, int players, std::uint32_t from)
        : Room(ioc, totals, front, index, players, planFrom(from, players)) {}
    Room(net::io_context& ioc, Totals& totals, tcp::endpoint front, int index, int players,
         std::pair<std::uint32_t, std::vector<vorx::tools::SeatedKey>> planned_)
        : strand(net::make_strand(ioc)), totals(totals), front(front), index(index), seed(planned_.first),
          plan(std::move(planned_.second)), rng(seed) {
        for (const auto& k : plan) planned.push_back(vorx::writeKeyNotation({k.key}));
        for (int s = 1; s <= players; ++s) this->players.push_back(std::make_shared<Player>(*this, s));
    }
    net::strand<net::io_context::executor_type> strand;
    Totals& totals;
    tcp::endpoint front;
    int index;
    std::uint32_t seed;
    std::vector<vorx::tools::SeatedKey> plan;
    std::vector<std::string> planned;  // in key notation, as the room sends them
    std::mt19937 rng;
    std::string code;
    std::vector<std::shared_ptr<Player>> players;
};

Player::Player(Room& room, int seat)
    : room(room), seat(seat), again(room.strand), think(room.strand), alive(room.strand) {}

void Player::connect() {
    ++generation;
    const int g = generation;
    ws = std::make_unique<websocket::stream<beast::tcp_stream>>(room.strand);
    // What a line that broke mid-frame left is not the start of the next.
    buffer.consume(buffer.size());
    beast::get_lowest_layer(*ws).expires_after(5s);
    beast::get_lowest_layer(*ws).async_connect(room.front, [self = shared_from_this(), g](beast::error_code ec) {
        if (g != self->generation) return;
        if (ec) {
            self->note("connect: " + ec.message());
            return self->lost(g);
        }
        beast::error_code e;
        self->port = beast::get_lowest_layer(*self->ws).socket().local_endpoint(e).port();
        self->note("connected port " + std::to_string(self->port));
        self->ws->async_handshake("127.0.0.1", "/ws", [self, g](beast::error_code ec2) {
            if (g != self->generation) return;
            if (ec2) {
                self->note("handshake: " + ec2.message());
                return self->lost(g);
            }
            beast::get_lowest_layer(*self->ws).expires_never();
            self->ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            self->ws->text(true);
            self->open = true;
            self->lastFrame = self->lastPing = Clock::now();
            self->keepAlive(g);
            json hello = {{"v", 2}};
            if (self->room.code.empty()) {
                hello["type"] = "create";
                hello["seed"] = self->room.seed;
            } else {
                hello["type"] = "join";
                hello["room"] = self->room.code;
                hello["seat"] = self->seat;
                if (!self->token.empty()) hello["token"] = self->token;
            }
            self->send(hello.dump());
            self->read(g);
        });
    });
}

void Player::lost(int g) {
    if (g != generation) return;
    ++generation;  // handlers of the closed line find it gone
    if (open) ++room.totals.reconnects;
    open = welcomed = typingSoon = false;
    sent.reset();
    out.clear();
    think.cancel();
    alive.cancel();
    if (ws) {
        beast::error_code ignored;
        beast::get_lowest_layer(*ws).socket().close(ignored);
    }
    again.expires_after(std::chrono::milliseconds(pause));
    pause = std::min(pause * 2, 1000);
    again.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->connect();
    });
}

// As the protocol's clients do: a ping every 2 s once welcomed, and a line
// with no frame for 5 s (20 before the welcome) is dead, closed and opened
// again. A paused node's lines end so, not when it wakes.
void Player::keepAlive(int g) {
    alive.expires_after(250ms);
    alive.async_wait([self = shared_from_this(), g](beast::error_code ec) {
        if (ec || g != self->generation) return;
        const auto now = Clock::now();
        if (now - self->lastFrame > (self->welcomed ? 5s : 20s)) {
            ++self->room.totals.deadLines;
            self->note("no frame for 5 s: the line is dead");
            return self->lost(g);
        }
        if (self->welcomed && now - self->lastPing >= 2s) {
            self->lastPing = now;
            self->send(json{{"type", "ping"}}.dump());
        }
        self->keepAlive(g);
    });
}

void Player::send(std::string text) {
    out.push_back(std::move(text));
    if (out.size() == 1) write(generation);
}

void Player::write(int g) {
    ws->async_write(net::buffer(out.front()), [self = shared_from_this(), g](beast::error_code ec, std::size_t) {
        if (g != self->generation) return;
        if (ec) {
            self->note("write: " + ec.message());
            return self->lost(g);
        }
        self->out.pop_front();
        if (!self->out.empty()) self->write(g);
    });
}

void Player::read(int g) {
    ws->async_read(buffer, [self = shared_from_this(), g](beast::error_code ec, std::size_t) {
        if (g != self->generation) return;
        if (ec) {
            self->note("read: " + ec.message());
            return self->lost(g);
        }
        self->lastFrame = Clock::now();
        json m = json::parse(beast::buffers_to_string(self->buffer.data()), nullptr, false);
        self->buffer.consume(self->buffer.size());
        if (m.is_object()) self->onMessage(m);
        else self->note("not json: " + beast::buffers_to_string(self->buffer.data()).substr(0, 80));
        if (g == self->generation) self->read(g);
    });
}

void Player::onMessage(const json& m) {
    const std::string type = m.value("type", "");
    const auto now = Clock::now();
    auto gotKey = [&] {
        const double ms = std::chrono::duration<double, std::milli>(now - lastKey).count();
        lastKey = now;
        std::lock_guard lock(room.totals.mutex);
        if (ms > room.totals.longestWaitMs) {
            room.totals.longestWaitMs = ms;
            room.totals.longestWaitWhere = "room " + room.code + " seat " + std::to_string(seat) + ", ended at " + stamp();
            room.totals.longestWaitTrace = trace;
        }
    };
    if (type == "welcome") {
        welcomed = true;
        pause = 100;
        const bool first = room.code.empty();
        if (first) room.code = m["room"];
        if (m.contains("token") && !m["token"].get<std::string>().empty()) token = m["token"];
        std::vector<std::string> keys;
        for (const auto& k : m["keys"]) keys.push_back(k[1]);
        if (keys.size() < log.size() || !std::equal(log.begin(), log.end(), keys.begin())) {
            ++room.totals.staleWelcomes;
            note("a welcome that does not start with the keys it had");
        }
        note("welcome with " + std::to_string(keys.size()) + " keys (had " + std::to_string(log.size()) + ")");
        if (keys.size() > log.size()) gotKey();
        log = std::move(keys);
        if (first)
            for (auto& p : room.players)
                if (p.get() != this) p->connect();
    } else if (type == "key") {
        if (m["n"] == log.size() + 1) {
            log.push_back(m["key"]);
            gotKey();
        } else if (m["n"] > log.size() + 1) {
            // Keys went missing on the line: the whole log again.
            ++room.totals.gaps;
            note("key " + m["n"].dump() + " when it has " + std::to_string(log.size()));
            send(json{{"type", "resync"}}.dump());
        }
    } else if (type == "restarting") {
        note("restarting");
    } else if (type == "refused" || type == "error") {
        ++(type == "refused" ? room.totals.refused : room.totals.errors);
        std::lock_guard lock(room.totals.mutex);
        if (room.totals.notes.size() < 20)
            room.totals.notes.push_back("room " + std::to_string(room.index) + " seat " + std::to_string(seat) + ": " +
                                        m.dump());
    }
    if (sent && log.size() > *sent) sent.reset();
    // A key typed may be the next one of another player of the room.
    for (auto& p : room.players) p->maybeType();
}

void Player::maybeType() {
    const std::size_t at = log.size();
    if (!room.totals.typing || !welcomed || sent || typingSoon || at >= room.plan.size() ||
        room.plan[at].seat != seat)
        return;
    typingSoon = true;
    think.expires_after(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 250)(room.rng)));
    think.async_wait([self = shared_from_this(), at](beast::error_code ec) {
        self->typingSoon = false;
        if (ec || !self->welcomed || self->sent || self->log.size() != at || !self->room.totals.typing) return;
        self->sent = at;
        self->send(json{{"type", "key"}, {"key", self->room.planned[at]}, {"at", at}}.dump());
    });
}

struct Options {
    int rooms = 40;
    int seconds = 120;
    int faultEvery = 20;
    int redisEvery = 60;
    std::uint32_t seed = 1;
    std::string server = VORX_SERVER_PATH;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
        if (a == "--server") {
            o.server = argv[++i];
            continue;
        }
        const int v = std::stoi(argv[++i]);
        if (v <= 0) throw std::runtime_error(a + " needs a number above 0");
        if (a == "--rooms") o.rooms = v;
        else if (a == "--seconds") o.seconds = v;
        else if (a == "--fault-every") o.faultEvery = v;
        else if (a == "--redis-every") o.redisEvery = v;
        else if (a == "--seed") o.seed = static_cast<std::uint32_t>(v);
        else throw std::runtime_error("unknown option " + a);
    }
    return o;
}

}  // namespace

int run(const Options& o);

int main(int argc, char** argv) {
    Options o;
    try {
        o = parse(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "vorx-chaos: " << e.what() << "\n"
                  << "usage: vorx-chaos [--rooms N] [--seconds S] [--fault-every S] [--redis-every S] [--seed N]"
                     " [--server PATH]\n";
        return 2;
    }
    // A failure of the tool itself still stops every process it started
    // (their owners unwind).
    try {
        return run(o);
    } catch (const std::exception& e) {
        std::cerr << "vorx-chaos: " << e.what() << "\n";
        return 1;
    }
}

int run(const Options& o) {
    char pattern[] = "/tmp/vorx-chaos-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    std::mt19937 rng(o.seed);

    const int redisPort = freePort();
    const std::string redisUrl = "redis://127.0.0.1:" + std::to_string(redisPort);
    Process redis("redis-server",
                  {"redis-server", "--bind", "127.0.0.1", "--port", std::to_string(redisPort), "--dir", dir, "--save", "",
                   "--appendonly", "yes", "--appendfsync", "always", "--maxclients", "10000", "--daemonize", "no"},
                  dir + "/redis.log");
    redis.start(redisPort);

    std::vector<int> ports;
    std::vector<std::unique_ptr<Process>> nodes;
    for (int i = 0; i < 3; ++i) {
        const std::string name(1, static_cast<char>('a' + i));
        ports.push_back(freePort());
        nodes.push_back(std::make_unique<Process>(
            "node " + name,
            std::vector<std::string>{o.server, "--listen", "127.0.0.1:" + std::to_string(ports.back()), "--data",
                                     dir + "/" + name, "--redis", redisUrl, "--node-name", name,
                                     "--connections-per-address", "100000", "--rooms-per-address", "100000"},
            dir + "/" + name + ".log"));
        nodes.back()->start(ports.back());
    }

    net::io_context ioc;
    auto work = net::make_work_guard(ioc);  // the loop runs until the judge is done
    Balancer front(ioc, ports);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back([&] { ioc.run(); });
    Totals totals;
    const tcp::endpoint at(net::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(front.port()));
    std::vector<std::unique_ptr<Room>> rooms;
    for (int i = 0; i < o.rooms; ++i)
        rooms.push_back(std::make_unique<Room>(ioc, totals, at, i, 2 + i % 3, o.seed * 1000u + static_cast<std::uint32_t>(i)));
    for (auto& r : rooms) net::post(r->strand, [p = r->players.front()] { p->connect(); });

    // The faults, on their clock.
    int kills = 0, pauses = 0, redisRestarts = 0, redisKills = 0;
    // Redis killed with -9 keeps every key it answered (appendfsync
    // always), and a key is echoed only once answered: what any player had
    // before the kill is in the log after it, or the store lost it.
    std::uint64_t lostEchoed = 0;
    auto echoedNow = [&] {
        std::vector<std::pair<std::string, std::size_t>> out;
        for (auto& r : rooms) {
            std::promise<std::pair<std::string, std::size_t>> done;
            net::post(r->strand, [&] {
                std::size_t most = 0;
                for (auto& p : r->players) most = std::max(most, p->log.size());
                done.set_value({r->code, most});
            });
            out.push_back(done.get_future().get());
        }
        return out;
    };
    auto keptNow = [&](const std::vector<std::pair<std::string, std::size_t>>& echoed) {
        vorx::store::RedisConnection c({"127.0.0.1", static_cast<std::uint16_t>(redisPort)});
        vorx::store::RedisRoomStore s(c, {"chaos-check"});
        for (const auto& [code, n] : echoed) {
            if (code.empty()) continue;
            const auto room = s.loadRoom(code);
            const std::size_t kept = room ? room->record.keys.size() : 0;
            if (kept < n) {
                lostEchoed += n - kept;
                std::cerr << stamp() << "room " << code << ": " << n << " keys echoed before Redis was killed, "
                          << kept << " kept\n";
            }
        }
    };
    const auto start = Clock::now();
    auto nextFault = start + std::chrono::seconds(o.faultEvery);
    auto nextRedis = start + std::chrono::seconds(o.redisEvery);
    struct Paused {
        std::size_t node;
        Clock::time_point until;
    };
    std::optional<Paused> paused;
    std::optional<std::pair<std::size_t, Clock::time_point>> restartAt;
    while (Clock::now() - start < std::chrono::seconds(o.seconds)) {
        const auto now = Clock::now();
        for (auto& n : nodes) n->reap();
        redis.reap();
        if (paused && now >= paused->until) {
            nodes[paused->node]->signal(SIGCONT);
            std::cerr << stamp() << "SIGCONT node " << paused->node << "\n";
            paused.reset();
        }
        if (restartAt && now >= restartAt->second) {
            nodes[restartAt->first]->start(ports[restartAt->first]);
            std::cerr << stamp() << "restarted node " << restartAt->first << "\n";
            restartAt.reset();
        }
        if (now >= nextFault && !paused && !restartAt) {
            nextFault += std::chrono::seconds(o.faultEvery);
            const std::size_t n = std::uniform_int_distribution<std::size_t>(0, nodes.size() - 1)(rng);
            if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
                nodes[n]->kill9();
                std::cerr << stamp() << "kill -9 node " << n << "\n";
                restartAt = {n, now + 1s};
                ++kills;
            } else {
                nodes[n]->signal(SIGSTOP);
                std::cerr << stamp() << "SIGSTOP node " << n << "\n";
                paused = Paused{n, now + std::chrono::milliseconds(std::uniform_int_distribution<int>(5000, 10000)(rng))};
                ++pauses;
            }
        }
        if (now >= nextRedis) {
            nextRedis += std::chrono::seconds(o.redisEvery);
            // Stopped and killed in turn.
            if (redisRestarts % 2 == 1) {
                const auto echoed = echoedNow();
                redis.kill9();
                redis.start(redisPort);
                ++redisKills;
                std::cerr << stamp() << "killed redis with -9 and started it again\n";
                try {
                    keptNow(echoed);
                } catch (const std::exception& e) {
                    std::cerr << stamp() << "cannot read the rooms after Redis came back: " << e.what() << "\n";
                }
            } else {
                redis.stop();
                redis.start(redisPort);
                std::cerr << stamp() << "restarted redis\n";
            }
            ++redisRestarts;
        }
        std::this_thread::sleep_for(50ms);
    }
    if (paused) nodes[paused->node]->signal(SIGCONT);
    if (restartAt) nodes[restartAt->first]->start(ports[restartAt->first]);

    // No key more; every player catches up with its room's log.
    totals.typing = false;
    vorx::store::RedisConnection reader({"127.0.0.1", static_cast<std::uint16_t>(redisPort)});
    vorx::store::RedisRoomStore store(reader, {"chaos-judge"});
    auto streamOf = [&](const std::string& code) {
        std::vector<std::string> out;
        if (code.empty()) return out;
        if (auto room = store.loadRoom(code))
            for (const std::string& k : room->record.keys) out.push_back(vorx::writeKeyNotation({k}));
        return out;
    };
    // What a room's players have, read on the room's strand.
    struct Seen {
        std::string code;
        std::vector<std::vector<std::string>> logs;
        bool welcomed = true;
        std::vector<std::string> states;  // each player's line, for the report
        std::vector<std::string> traces;
    };
    auto seen = [&](Room& r) {
        std::promise<Seen> done;
        net::post(r.strand, [&] {
            Seen s{r.code, {}, true, {}, {}};
            for (auto& p : r.players) {
                s.logs.push_back(p->log);
                s.welcomed = s.welcomed && p->welcomed;
                s.states.push_back(std::string(p->open ? "open" : "closed") + (p->welcomed ? ", welcomed" : "") +
                                   (p->sent ? ", waiting for the echo of key " + std::to_string(*p->sent + 1) : ""));
                std::string t;
                for (auto& e : p->trace) t += "    " + e + "\n";
                {
                    std::lock_guard lock(gTraceMutex);
                    t += "    balancer: " + gBalancerTrace[p->port] + "\n";
                }
                s.traces.push_back(t);
            }
            done.set_value(std::move(s));
        });
        return done.get_future().get();
    };
    auto settled = [&] {
        for (auto& r : rooms) {
            const Seen s = seen(*r);
            if (s.code.empty() || !s.welcomed) return false;
            const std::vector<std::string> stream = streamOf(s.code);
            for (const auto& log : s.logs)
                if (log != stream) return false;
        }
        return true;
    };
    const auto settleStart = Clock::now();
    bool caughtUp = false;
    while (!(caughtUp = settled()) && Clock::now() - settleStart < 30s) std::this_thread::sleep_for(500ms);

    // The judge.
    std::uint64_t keys = 0;
    int badStreams = 0, badPlayers = 0, unmade = 0;
    std::size_t players = 0;
    for (auto& r : rooms) {
        players += r->players.size();
        const Seen s = seen(*r);
        if (s.code.empty()) {
            ++unmade;
            continue;
        }
        const std::vector<std::string> stream = streamOf(s.code);
        keys += stream.size();
        if (stream.size() > r->planned.size() || !std::equal(stream.begin(), stream.end(), r->planned.begin())) {
            ++badStreams;
            std::cerr << "room " << s.code << ": its log is not its planned keys\n";
        }
        for (std::size_t i = 0; i < s.logs.size(); ++i) {
            if (s.logs[i] == stream) continue;
            ++badPlayers;
            std::cerr << "room " << s.code << " seat " << i + 1 << ": has " << s.logs[i].size() << " keys of "
                      << stream.size() << " (" << s.states[i] << ")\n" << s.traces[i];
        }
    }
    ioc.stop();
    for (auto& t : threads) t.join();

    int aborts = redis.aborts, unclean = 0;
    for (auto& n : nodes) {
        n->reap();
        aborts += n->aborts;
        if (n->running() && n->stop() != 0) ++unclean;
        std::ifstream log(n->log());
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        if (text.find("terminate called") != std::string::npos) ++aborts;
    }
    redis.stop();

    std::printf("seconds %d, rooms %d (%d never made), players %zu\n", o.seconds, o.rooms, unmade, players);
    std::printf("faults %d: %d kill -9, %d SIGSTOP, %d Redis restarts (%d of them kill -9)\n",
                kills + pauses + redisRestarts, kills, pauses, redisRestarts, redisKills);
    std::printf("keys echoed before a kill -9 of Redis and lost by it %llu\n", static_cast<unsigned long long>(lostEchoed));
    std::printf("keys kept %llu, longest wait for a key %.0f ms (%ss), reconnects %llu\n",
                static_cast<unsigned long long>(keys), totals.longestWaitMs, totals.longestWaitWhere.c_str(),
                static_cast<unsigned long long>(totals.reconnects.load()));
    std::printf("aborts %d, nodes not stopping cleanly %d, rooms whose log is not their plan %d, players whose keys are "
                "not their room's %d, refused keys %llu, errors %llu, caught up %s\n",
                aborts, unclean, badStreams, badPlayers, static_cast<unsigned long long>(totals.refused.load()),
                static_cast<unsigned long long>(totals.errors.load()), caughtUp ? "yes" : "no");
    std::printf("lines found dead by the keepalive %llu, keys past a gap %llu, welcomes behind a player's keys %llu\n",
                static_cast<unsigned long long>(totals.deadLines.load()),
                static_cast<unsigned long long>(totals.gaps.load()),
                static_cast<unsigned long long>(totals.staleWelcomes.load()));
    for (const std::string& n : totals.notes) std::printf("  %s\n", n.c_str());
    std::printf("the longest wait's player, up to its end:\n");
    for (const std::string& t : totals.longestWaitTrace) std::printf("    %s\n", t.c_str());
    const bool ok = aborts == 0 && unclean == 0 && badStreams == 0 && badPlayers == 0 && unmade == 0 &&
                    lostEchoed == 0 && totals.gaps == 0 &&
                    totals.refused == 0 && caughtUp;
    if (ok) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    } else {
        std::printf("the logs are in %s\n", dir.c_str());
    }
    std::fflush(stdout);
    // The players' handlers still queued hold their rooms and timers: every
    // process of the run is stopped, so the tool ends here rather than
    // unwinding them against a stopped loop.
    std::_Exit(ok ? 0 : 1);
}
