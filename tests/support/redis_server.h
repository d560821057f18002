#pragma once
// A real redis-server (Debian's) of the test's own: on a free port of
// 127.0.0.1, its files in a scratch folder, stopped (and its files removed)
// when the test ends. It can be stopped cleanly, killed, and started again
// on the same port and folder, for the tests of a store that goes away.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"

namespace vorx::test {

// A port of 127.0.0.1 that nobody listened on a moment ago (Redis cannot
// be asked to pick one itself: its port 0 means no TCP at all).
inline int probeFreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = -1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// Whether something accepts connections on 127.0.0.1:port.
inline bool portAnswers(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

struct RedisServerOptions {
    bool appendOnly = false;  // with every write on disk before it is answered
    std::vector<std::string> arguments = {};  // more of redis-server's own
};

class RedisServer {
public:
    using Options = RedisServerOptions;

    explicit RedisServer(Options options = {}) : options_(options) {
        for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
            port_ = probeFreePort();
            if (port_ > 0) start();
        }
        if (pid_ < 0) ADD_FAILURE() << "redis-server did not start (is Debian's redis-server installed?)";
    }
    ~RedisServer() { stop(SIGTERM); }
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    int port() const { return port_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& folder() const { return scratch_.path(); }
    bool running() const { return pid_ > 0; }

    // SIGTERM lets Redis write its files; SIGKILL is a crash.
    void stop(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A replica writing its first append-only file after a sync
        // refuses to stop ("can't exit") and does not try again: ask again.
        auto again = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > again) {
                ::kill(pid_, signal);
                again += std::chrono::milliseconds(200);
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

    // Starts it again on the same port and folder (after stop).
    bool restart() {
        if (pid_ > 0) return true;
        start();
        return pid_ > 0;
    }
    // The same, with other arguments of its own from now on.
    bool restart(std::vector<std::string> arguments) {
        options_.arguments = std::move(arguments);
        return restart();
    }

private:
    void start() {
        const std::string dir = scratch_.path().string();
        std::vector<std::string> args = {"redis-server", "--bind", "127.0.0.1", "--port", std::to_string(port_),
                                         "--dir", dir, "--save", "", "--daemonize", "no", "--logfile",
                                         dir + "/redis.log", "--protected-mode", "yes"};
        if (options_.appendOnly) {
            args.insert(args.end(), {"--appendonly", "yes", "--appendfsync", "always"});
        }
        args.insert(args.end(), options_.arguments.begin(), options_.arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            // Only its own files: a copy of a socket of the test would keep
            // that line open after the test closed it.
            ::close_range(3, ~0u, 0);
            ::execvp("redis-server", argv.data());
            ::_exit(127);
        }
        if (pid < 0) return;
        pid_ = pid;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // it ended: the port was taken, or no program
                pid_ = -1;
                return;
            }
            if (portAnswers(port_)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stop(SIGKILL);
    }

    Options options_;
    ScratchDir scratch_;
    int port_ = -1;
    pid_t pid_ = -1;
};

}  // namespace vorx::test
