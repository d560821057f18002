#pragma once
// A vorx-script client of a room, run in the background for tests: its
// standard output and error go to files, and it is waited for with a time
// limit or killed with SIGKILL.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/shell_command.h"

namespace vorx::test {

class ClientProcess {
public:
    ClientProcess(std::vector<std::string> args, std::string outPath, std::string errPath)
        : outPath_(std::move(outPath)), errPath_(std::move(errPath)) {
        args.insert(args.begin(), VORX_SCRIPT_PATH);
        pid_ = fork();
        if (pid_ == 0) {
            int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) dup2(out, 1);
            if (err >= 0) dup2(err, 2);
            // Only its own files: a copy of a socket of the test would keep
            // that line open after the test closed it.
            close_range(3, ~0u, 0);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~ClientProcess() { kill9(); }
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    // The exit status; -1 when it had not ended within `limit` (it is then
    // killed) or died of a signal.
    int wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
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
    std::string out() const { return readWholeFile(outPath_); }
    std::string err() const { return readWholeFile(errPath_); }

private:
    std::string outPath_, errPath_;
    pid_t pid_ = -1;
};

}  // namespace vorx::test
