#pragma once
// The real vorx-server for the server benchmarks: started on 127.0.0.1 with
// a free port, a scratch data folder and limits wide enough for one address
// to open thousands of rooms; its memory and CPU read from /proc.
// VORX_BENCH_SERVER names another vorx-server to measure (an older build,
// for the figures before a change); VORX_BENCH_BEFORE=1 says it is one that
// takes none of the options added since (see serverKnowsUpkeep()).

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorx::bench {

class BenchServer {
public:
    // `prepare` may fill the data folder before the server starts.
    // `extra` are more arguments (a shared store's, for the figures of
    // several servers).
    explicit BenchServer(int threads = 4, const std::function<void(const std::string&)>& prepare = {},
                         std::vector<std::string> extra = {}) {
        char pattern[] = "/tmp/vorx-bench-server-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a scratch folder");
        dir_ = pattern;
        data_ = dir_ + "/rooms";
        if (prepare) prepare(data_);
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        const auto started = std::chrono::steady_clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            std::string log = dir_ + "/server.log";
            if (!freopen(log.c_str(), "w", stderr)) _exit(126);
            std::string t = std::to_string(threads), data = dir_ + "/rooms";
            const std::string program = serverPath();
            std::vector<std::string> args = {program, "--listen", "127.0.0.1:0", "--data", data, "--threads", t,
                                             "--rooms-per-address", "1000000", "--connections-per-address", "1000000"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            // Only its own files: a copy of a socket of the benchmark would
            // keep that line open after the benchmark closed it.
            close_range(3, ~0u, 0);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(out[0]);
        std::size_t colon = line.rfind(':');
        if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos)
            throw std::runtime_error("the server did not start: " + line);
        port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
        startSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    ~BenchServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::uint16_t port() const { return port_; }
    const std::string& dataDir() const { return data_; }
    // What it writes to stderr.
    std::string logPath() const { return dir_ + "/server.log"; }
    // From starting the process to its "listening on" line.
    double startSeconds() const { return startSeconds_; }
    pid_t pid() const { return pid_; }
    static std::string serverPath() {
        const char* other = std::getenv("VORX_BENCH_SERVER");
        return other && *other ? other : VORX_SERVER_PATH;
    }
    // False for a server measured for the figures before rooms left memory.
    static bool serverKnowsUpkeep() {
        const char* before = std::getenv("VORX_BENCH_BEFORE");
        return !(before && std::string(before) == "1");
    }
    // Resident memory in bytes at its highest so far (VmHWM).
    double peakRss() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;
        return 0;
    }
    // A crash: SIGKILL, and waited for.
    void kill9() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Resident memory in bytes.
    double rss() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/statm");
        double pages = 0, resident = 0;
        in >> pages >> resident;
        return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
    }
    // User and system CPU seconds used so far.
    double cpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string f;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) utime = std::stod(f);
            if (i == 15) stime = std::stod(f);
        }
        return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

private:
    std::string dir_, data_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    double startSeconds_ = 0;
};

}  // namespace vorx::bench
