#pragma once
// A redis-server of the benchmark's own on a free port of 127.0.0.1, its
// files in a scratch folder, stopped and removed at the end; its memory as
// Redis itself counts it (INFO memory, used_memory).

#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/store/redis_connection.h"

namespace vorx::bench {

class RedisProcess {
public:
    // `everyWrite`: each write on disk before it is answered (appendfsync
    // always, no key lost even if the machine dies); else once a second
    // (Redis's default, everysec).
    explicit RedisProcess(bool everyWrite = true) {
        char pattern[] = "/tmp/vorx-bench-redis-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a scratch folder");
        dir_ = pattern;
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no free port");
        port_ = ntohs(a.sin_port);
        ::close(fd);
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<std::string> args = {"redis-server", "--bind", "127.0.0.1", "--port", std::to_string(port_),
                                             "--dir", dir_, "--save", "", "--appendonly", "yes", "--appendfsync",
                                             everyWrite ? "always" : "everysec", "--logfile", dir_ + "/redis.log", "--maxclients", "10000"};
            std::vector<char*> argv;
            for (std::string& s : args) argv.push_back(s.data());
            argv.push_back(nullptr);
            // Only its own files: a copy of a socket of the benchmark would
            // keep that line open after the benchmark closed it.
            close_range(3, ~0u, 0);
            execvp("redis-server", argv.data());
            _exit(127);
        }
        // It answers once it is up.
        store::RedisConnection probe({"127.0.0.1", static_cast<std::uint16_t>(port_)},
                                     {std::chrono::milliseconds(200), std::chrono::milliseconds(1000),
                                      std::chrono::milliseconds(10000)});
    }
    ~RedisProcess() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    store::RedisAddress address() const { return {"127.0.0.1", static_cast<std::uint16_t>(port_)}; }
    double usedMemory() const {
        store::RedisConnection c(address());
        const std::string info = c.command({"INFO", "memory"}).text;
        const std::string key = "used_memory:";
        return std::stod(info.substr(info.find(key) + key.size()));
    }

private:
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace vorx::bench
