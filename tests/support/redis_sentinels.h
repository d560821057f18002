#pragma once
// A Redis kept on two machines, as the tests have it on one: a primary and
// its replica (Debian's redis-server) and three sentinels (Debian's
// redis-sentinel) watching them, each on a free port of 127.0.0.1 with a
// scratch folder, all stopped when the test ends. Sentinel takes the
// primary for dead after `downAfter` without an answer, so a promotion
// comes within a few seconds of a kill.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/store/redis_connection.h"
#include "support/redis_server.h"
#include "support/scratch_dir.h"
#include "support/whole_file.h"

namespace vorx::test {

inline store::RedisAddress localAddress(int port) { return {"127.0.0.1", static_cast<std::uint16_t>(port)}; }

// A connection that gives up at once: for asking a process that may be down.
inline store::RedisOptions quickAsk() {
    return {std::chrono::milliseconds(200), std::chrono::milliseconds(1000), std::chrono::milliseconds(0)};
}

// One field of INFO's text ("role", "connected_slaves"), or "".
inline std::string infoField(int port, const std::string& section, const std::string& field) {
    try {
        store::RedisConnection c(localAddress(port), quickAsk());
        const std::string info = c.command({"INFO", section}).text;
        const std::size_t at = info.find("\n" + field + ":");
        if (at == std::string::npos) return "";
        const std::size_t start = at + field.size() + 2;
        return info.substr(start, info.find_first_of("\r\n", start) - start);
    } catch (const std::exception&) {
        return "";
    }
}

class SentinelProcess {
public:
    SentinelProcess(int primaryPort, const std::string& master, std::chrono::milliseconds downAfter) {
        for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
            port_ = probeFreePort();
            const std::string config = scratch_.file("sentinel.conf");
            std::ofstream(config) << "port " << port_ << "\nbind 127.0.0.1\ndir " << scratch_.path().string()
                                  << "\nlogfile " << scratch_.file("sentinel.log") << "\nsentinel monitor " << master
                                  << " 127.0.0.1 " << primaryPort << " 2\nsentinel down-after-milliseconds " << master
                                  << " " << downAfter.count() << "\nsentinel failover-timeout " << master
                                  << " 3000\nsentinel parallel-syncs " << master << " 1\n";
            pid_t pid = ::fork();
            if (pid == 0) {
                ::execlp("redis-sentinel", "redis-sentinel", config.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (pid < 0) continue;
            pid_ = pid;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!portAnswers(port_)) {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
                    stop();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (pid_ < 0) ADD_FAILURE() << "redis-sentinel did not start (is Debian's redis-sentinel installed?)";
    }
    ~SentinelProcess() { stop(); }
    SentinelProcess(const SentinelProcess&) = delete;
    SentinelProcess& operator=(const SentinelProcess&) = delete;

    int port() const { return port_; }
    std::string log() const { return readWholeFile(scratch_.file("sentinel.log")); }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    ScratchDir scratch_;
    int port_ = -1;
    pid_t pid_ = -1;
};

class ReplicatedRedis {
public:
    static constexpr const char* kMaster = "vorx";

    explicit ReplicatedRedis(std::chrono::milliseconds downAfter = std::chrono::milliseconds(2000))
        : first_(std::make_unique<RedisServer>(RedisServerOptions{true, kSync})) {
        std::vector<std::string> replicaArgs = kSync;
        replicaArgs.insert(replicaArgs.end(), {"--replicaof", "127.0.0.1", std::to_string(first_->port())});
        second_ = std::make_unique<RedisServer>(RedisServerOptions{true, replicaArgs});
        for (int i = 0; i < 3; ++i)
            sentinels_.push_back(std::make_unique<SentinelProcess>(first_->port(), kMaster, downAfter));
        EXPECT_TRUE(ready(std::chrono::seconds(20))) << "the sentinels never saw the replica and each other";
    }

    // "127.0.0.1:P1,127.0.0.1:P2,127.0.0.1:P3", as --redis-sentinel takes it.
    std::string sentinelList() const {
        std::string out;
        for (const auto& s : sentinels_) out += (out.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(s->port());
        return out;
    }
    std::vector<std::string> serverArgs(const std::string& node) const {
        return {"--redis-sentinel", sentinelList(), "--redis-master", kMaster, "--node-name", node};
    }
    // The one started as the primary, and the one started as its replica.
    RedisServer& first() { return *first_; }
    RedisServer& second() { return *second_; }
    // Starts `redis` again (after a stop) as the replica of the Redis on
    // `primaryPort`, as the README has a host's service start a Redis that
    // comes back: as the replica of the primary the sentinels name.
    static bool restartAsReplicaOf(RedisServer& redis, int primaryPort) {
        std::vector<std::string> args = kSync;
        args.insert(args.end(), {"--replicaof", "127.0.0.1", std::to_string(primaryPort)});
        return redis.restart(args);
    }
    SentinelProcess& sentinel(int i) { return *sentinels_[static_cast<std::size_t>(i)]; }

    // The port the first sentinel that answers names as the primary; -1
    // when none does.
    int primaryPort() const {
        for (const auto& s : sentinels_) {
            try {
                store::RedisConnection c(localAddress(s->port()), quickAsk());
                store::RedisReply r = c.command({"SENTINEL", "get-master-addr-by-name", kMaster});
                if (r.elements.size() == 2) return std::stoi(r.elements[1].text);
            } catch (const std::exception&) {
            }
        }
        return -1;
    }
    // Waits until every sentinel names `port` as the primary.
    bool waitForPrimary(int port, std::chrono::seconds limit) const {
        return waitFor(limit, [&] {
            for (const auto& s : sentinels_) {
                try {
                    store::RedisConnection c(localAddress(s->port()), quickAsk());
                    store::RedisReply r = c.command({"SENTINEL", "get-master-addr-by-name", kMaster});
                    if (r.elements.size() != 2 || r.elements[1].text != std::to_string(port)) return false;
                } catch (const std::exception&) {
                    return false;
                }
            }
            return true;
        });
    }
    // Waits until the Redis on `port` is a primary with its replica in step.
    static bool waitForReplica(int port, std::chrono::seconds limit) {
        return waitFor(limit, [&] {
            return infoField(port, "replication", "role") == "master" &&
                   infoField(port, "replication", "slave0").find("state=online") != std::string::npos;
        });
    }

    template <typename Ready>
    static bool waitFor(std::chrono::seconds limit, Ready ready) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    std::string logs() const {
        std::string out;
        for (const auto& s : sentinels_) out += "--- sentinel " + std::to_string(s->port()) + "\n" + s->log();
        return out;
    }

private:
    // A replica is sent the primary's data at once, straight from memory
    // (Redis waits 5 s by default, for more replicas to share one
    // transfer), as the README has hosts set it.
    inline static const std::vector<std::string> kSync = {"--repl-diskless-sync", "yes", "--repl-diskless-sync-delay",
                                                          "0"};

    // Every sentinel knows the replica and the two other sentinels, so
    // that they can agree on a promotion.
    bool ready(std::chrono::seconds limit) const {
        if (!waitForReplica(first_->port(), limit)) return false;
        return waitFor(limit, [&] {
            for (const auto& s : sentinels_) {
                try {
                    store::RedisConnection c(localAddress(s->port()), quickAsk());
                    store::RedisReply r = c.command({"SENTINEL", "master", kMaster});
                    std::string slaves, others;
                    for (std::size_t i = 0; i + 1 < r.elements.size(); i += 2) {
                        if (r.elements[i].text == "num-slaves") slaves = r.elements[i + 1].text;
                        if (r.elements[i].text == "num-other-sentinels") others = r.elements[i + 1].text;
                    }
                    if (slaves != "1" || others != "2") return false;
                } catch (const std::exception&) {
                    return false;
                }
            }
            return true;
        });
    }

    std::unique_ptr<RedisServer> first_, second_;
    std::vector<std::unique_ptr<SentinelProcess>> sentinels_;
};

}  // namespace vorx::test
