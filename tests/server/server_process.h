#pragma once
// The real vorx-server for tests: started on 127.0.0.1 with port 0 and a
// data folder of the test's own, its first line read for the address it
// got, its standard error kept in a file; stopped with SIGTERM (or killed
// with SIGKILL) and waited for. A server still running when the test ends
// is killed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "online/room_link.h"
#include "support/shell_command.h"

namespace vorx::test {

class ServerProcess {
public:
    // Starts the server; `extra` are more arguments (a --listen of their
    // own replaces 127.0.0.1:0, a --web the empty page folder); `openFiles`,
    // when not 0, is the server's limit of file descriptors. The test fails
    // (and url() is empty) when it does not say where it listens within 10 s.
    ServerProcess(const std::string& dataDir, const std::string& logPath, std::vector<std::string> extra = {},
                  rlim_t openFiles = 0)
        : logPath_(logPath) {
        std::vector<std::string> args = {VORX_SERVER_PATH, "--data", dataDir};
        bool listen = false, web = false;
        for (const std::string& a : extra) {
            listen |= a == "--listen";
            web |= a == "--web";
        }
        if (!listen) args.insert(args.end(), {"--listen", "127.0.0.1:0"});
        if (!web) args.insert(args.end(), {"--web", dataDir + "/no-page"});
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (log >= 0) dup2(log, 2);
            close(out[0]);
            close(out[1]);
            // Only its own files: a copy of a socket of the test would keep
            // that line open after the test closed it.
            close_range(3, ~0u, 0);
            if (openFiles) {
                rlimit limit{openFiles, openFiles};
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
            }
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(out_, &c, 1) != 1) break;
            line.push_back(c);
        }
        const std::string prefix = "listening on ";
        if (line.rfind(prefix, 0) != 0) {
            ADD_FAILURE() << "the server did not start: \"" << line << "\"; its log: " << log();
            return;
        }
        url_ = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // An https server's address reads like an http one after its scheme.
        port_ = online::parseRoomLink(url_.rfind("https://", 0) == 0 ? "http://" + url_.substr(8) : url_).port;
    }
    ~ServerProcess() {
        if (pid_ > 0) kill9();
        if (out_ >= 0) close(out_);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::string& url() const { return url_; }  // "http://127.0.0.1:PORT/"
    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }  // for SIGSTOP and SIGCONT
    std::string log() const { return readWholeFile(logPath_); }

    // SIGTERM, then waits (at most 10 s); the exit status, -1 when it had
    // to be killed or did not exit normally.
    int stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                if (WIFSIGNALED(status)) ADD_FAILURE() << "the server died of signal " << WTERMSIG(status);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill9();
        return -1;
    }
    void kill9() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string logPath_, url_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    int out_ = -1;
};

}  // namespace vorx::test
