#pragma once
// A Redis primary with its replicas and three sentinels of the benchmark's
// own, on free ports of 127.0.0.1 with scratch folders, all stopped and
// removed at the end, set up as the README tells a host to: each Redis
// writes every write to its disk before it answers (appendfsync always) and
// sends a new replica its data at once (repl-diskless-sync-delay 0);
// Sentinel takes the primary for dead after 2 s without an answer, may
// promote again 6 s after a promotion (failover-timeout 3000) and moves
// every replica to a new primary at once (parallel-syncs).

#include <hiredis/hiredis.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "redis_process.h"
#include "server/store/redis_connection.h"

namespace vorx::bench {

// A port of 127.0.0.1 free a moment ago.
inline int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no free port");
    ::close(fd);
    return ntohs(a.sin_port);
}

inline store::RedisAddress local(int port) { return {"127.0.0.1", static_cast<std::uint16_t>(port)}; }

// The reply to one command on 127.0.0.1:port, asked once; nothing when it
// cannot be had.
inline std::optional<store::RedisReply> askOnce(int port, const store::RedisCommand& command) {
    try {
        store::RedisConnection c(local(port), {std::chrono::milliseconds(200), std::chrono::milliseconds(1000),
                                               std::chrono::milliseconds(0)});
        return c.command(command);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One program (redis-server or redis-sentinel) in a folder of its own.
class Daemon {
public:
    Daemon(std::string program, std::vector<std::string> args, std::string dir)
        : program_(std::move(program)), args_(std::move(args)), dir_(std::move(dir)) {}
    ~Daemon() { stop(SIGTERM); }
    // `more` are arguments for this start only.
    void start(std::vector<std::string> more = {}) {
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            argv.push_back(program_.data());
            for (std::string& a : args_) argv.push_back(a.data());
            for (std::string& a : more) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(program_.c_str(), argv.data());
            _exit(127);
        }
    }
    void stop(int signal) {
        if (pid_ <= 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A replica writing its first file after a sync refuses to stop
        // once; it is asked again.
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, std::chrono::steady_clock::now() > deadline ? SIGKILL : signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        pid_ = -1;
    }
    const std::string& dir() const { return dir_; }

private:
    std::string program_;
    std::vector<std::string> args_;
    std::string dir_;
    pid_t pid_ = -1;
};

// Everything the sentinels announce on their channels (+sdown, +odown,
// +switch-master, +convert-to-slave...), each noted with when the bench
// heard it: where the time of a failover goes.
class SentinelEvents {
public:
    using Clock = std::chrono::steady_clock;
    explicit SentinelEvents(const std::vector<int>& ports) {
        for (int port : ports) threads_.emplace_back([this, port] { listen(port); });
    }
    ~SentinelEvents() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& t : threads_) t.join();
    }
    // When any sentinel first announced `channel` with a text that begins
    // with `prefix`, after `since`.
    std::optional<Clock::time_point> first(const std::string& channel, const std::string& prefix,
                                           Clock::time_point since) const {
        std::lock_guard lock(mutex_);
        for (const Event& e : events_)
            if (e.at >= since && e.channel == channel && e.text.rfind(prefix, 0) == 0) return e.at;
        return std::nullopt;
    }

private:
    struct Event {
        Clock::time_point at;
        std::string channel, text;
    };
    void listen(int port) {
        redisContext* c = nullptr;
        for (int attempt = 0; attempt < 100; ++attempt) {
            c = redisConnect("127.0.0.1", port);
            if (c && c->err == 0) break;
            if (c) redisFree(c);
            c = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!c) return;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                redisFree(c);
                return;
            }
            fds_.push_back(c->fd);
        }
        if (void* r = redisCommand(c, "PSUBSCRIBE *")) freeReplyObject(r);
        void* raw = nullptr;
        while (redisGetReply(c, &raw) == REDIS_OK && raw) {
            auto* m = static_cast<redisReply*>(raw);
            // "pmessage", "*", CHANNEL, TEXT
            if (m->type == REDIS_REPLY_ARRAY && m->elements == 4 && m->element[2]->type == REDIS_REPLY_STRING &&
                m->element[3]->type == REDIS_REPLY_STRING) {
                std::lock_guard lock(mutex_);
                events_.push_back({Clock::now(), std::string(m->element[2]->str, m->element[2]->len),
                                   std::string(m->element[3]->str, m->element[3]->len)});
            }
            freeReplyObject(m);
            raw = nullptr;
        }
        {
            std::lock_guard lock(mutex_);
            fds_.erase(std::find(fds_.begin(), fds_.end(), c->fd));
        }
        redisFree(c);
    }

    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::vector<int> fds_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

class ReplicatedRedis {
public:
    static constexpr const char* kMaster = "vorx";

    explicit ReplicatedRedis(int replicas) {
        char pattern[] = "/tmp/vorx-bench-replicas-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a scratch folder");
        dir_ = pattern;
        for (int i = 0; i <= replicas; ++i) ports_.push_back(freePort());
        for (int i = 0; i <= replicas; ++i) {
            const std::string dir = dir_ + "/redis" + std::to_string(i);
            std::filesystem::create_directories(dir);
            std::vector<std::string> args = {"--bind", "127.0.0.1", "--port", std::to_string(ports_[i]), "--dir", dir,
                                             "--save", "", "--appendonly", "yes", "--appendfsync", "always",
                                             "--repl-diskless-sync", "yes", "--repl-diskless-sync-delay", "0", "--logfile", dir + "/redis.log",
                                             "--maxclients", "10000"};
            if (i > 0) args.insert(args.end(), {"--replicaof", "127.0.0.1", std::to_string(ports_[0])});
            redis_.push_back(std::make_unique<Daemon>("redis-server", args, dir));
            redis_.back()->start();
        }
        for (int i = 0; i < 3; ++i) {
            const int port = freePort();
            const std::string dir = dir_ + "/sentinel" + std::to_string(i);
            std::filesystem::create_directories(dir);
            std::ofstream(dir + "/sentinel.conf")
                << "port " << port << "\nbind 127.0.0.1\ndir " << dir << "\nlogfile " << dir
                << "/sentinel.log\nsentinel monitor " << kMaster << " 127.0.0.1 " << ports_[0] << " 2\n"
                << "sentinel down-after-milliseconds " << kMaster << " 2000\nsentinel failover-timeout " << kMaster
                << " 3000\nsentinel parallel-syncs " << kMaster << " " << replicas << "\n";
            sentinelPorts_.push_back(port);
            sentinels_.push_back(std::make_unique<Daemon>("redis-sentinel", std::vector<std::string>{dir + "/sentinel.conf"}, dir));
            sentinels_.back()->start();
        }
        events_ = std::make_unique<SentinelEvents>(sentinelPorts_);
        if (!healthy(std::chrono::seconds(30))) throw std::runtime_error("the sentinels never saw every Redis");
    }
    ~ReplicatedRedis() {
        events_.reset();
        sentinels_.clear();
        redis_.clear();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string sentinelList() const {
        std::string out;
        for (int p : sentinelPorts_) out += (out.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(p);
        return out;
    }
    // The index of the Redis the first sentinel that answers names the
    // primary; -1 when none does.
    int primary() const {
        for (int p : sentinelPorts_) {
            auto r = askOnce(p, {"SENTINEL", "get-master-addr-by-name", kMaster});
            if (!r || r->elements.size() != 2) continue;
            for (std::size_t i = 0; i < ports_.size(); ++i)
                if (r->elements[1].text == std::to_string(ports_[i])) return static_cast<int>(i);
        }
        return -1;
    }
    // Every sentinel names one primary, which has all the others as
    // replicas in step, and every sentinel knows them and the two others.
    bool healthy(std::chrono::seconds limit) const {
        return waitFor(
            [&] {
                const int p = primary();
                if (p < 0) return false;
                for (int s : sentinelPorts_) {
                    auto r = askOnce(s, {"SENTINEL", "get-master-addr-by-name", kMaster});
                    if (!r || r->elements.size() != 2 || r->elements[1].text != std::to_string(ports_[p])) return false;
                    auto m = askOnce(s, {"SENTINEL", "master", kMaster});
                    if (!m) return false;
                    std::string slaves, others, flags;
                    for (std::size_t i = 0; i + 1 < m->elements.size(); i += 2) {
                        if (m->elements[i].text == "num-slaves") slaves = m->elements[i + 1].text;
                        if (m->elements[i].text == "num-other-sentinels") others = m->elements[i + 1].text;
                        if (m->elements[i].text == "flags") flags = m->elements[i + 1].text;
                    }
                    if (slaves != std::to_string(ports_.size() - 1) || others != "2" || flags != "master") return false;
                }
                auto info = askOnce(ports_[p], {"INFO", "replication"});
                if (!info) return false;
                std::size_t online = 0;
                for (std::size_t at = 0; (at = info->text.find("state=online", at)) != std::string::npos; ++at) ++online;
                return online == ports_.size() - 1;
            },
            limit);
    }
    // How many replicas the Redis `i` has in step (state=online).
    int replicasOnline(int i) const {
        auto info = askOnce(ports_[static_cast<std::size_t>(i)], {"INFO", "replication"});
        if (!info) return 0;
        int online = 0;
        for (std::size_t at = 0; (at = info->text.find("state=online", at)) != std::string::npos; ++at) ++online;
        return online;
    }
    const SentinelEvents& events() const { return *events_; }
    int port(int i) const { return ports_[static_cast<std::size_t>(i)]; }
    void kill9(int i) { redis_[static_cast<std::size_t>(i)]->stop(SIGKILL); }
    // Started again as it was (its own files, no --replicaof added): a
    // machine coming back, which Sentinel makes a replica.
    void restart(int i) { redis_[static_cast<std::size_t>(i)]->start(); }
    // Started again as a replica of the Redis `primary`, as a host's
    // service that asks Sentinel for the primary before it starts Redis.
    void restartAsReplicaOf(int i, int primary) {
        redis_[static_cast<std::size_t>(i)]->start({"--replicaof", "127.0.0.1", std::to_string(port(primary))});
    }

private:
    template <class Done>
    static bool waitFor(Done done, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    std::string dir_;
    std::vector<int> ports_, sentinelPorts_;
    std::vector<std::unique_ptr<Daemon>> redis_, sentinels_;
    std::unique_ptr<SentinelEvents> events_;
};

}  // namespace vorx::bench
