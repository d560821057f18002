#pragma once
// Running the real program in a real window for tests: a virtual X server
// (Xvfb on a display of its own choosing), child processes, xdotool and
// screenshots of one window, and the screen read back out of a screenshot.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/font.h"
#include "core/palette.h"
#include "core/screen.h"
#include "support/screen_text.h"

namespace vorx::xtest {

using namespace std::chrono_literals;
using test::Cell;
using test::readCell;
using test::rowText;

inline bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command, giving its standard output and exit status.
struct CommandResult {
    int status = -1;
    std::string out;
};
inline CommandResult run(const std::string& command) {
    CommandResult r;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// A child process, killed if the test leaves it running.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    void start(std::vector<std::string> argv, const std::vector<std::pair<std::string, std::string>>& env,
               int outFd = -1, int extraFd = -1, bool quiet = false) {
        pid_ = fork();
        if (pid_ == 0) {
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
            if (outFd >= 0) dup2(outFd, STDOUT_FILENO);
            if (extraFd >= 0) dup2(extraFd, 3);
            if (quiet) {
                int devNull = open("/dev/null", O_WRONLY);
                dup2(devNull, STDERR_FILENO);
            }
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    // The exit status once the child has ended within `limit`.
    std::optional<int> waitFor(std::chrono::milliseconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (!waitFor(2000ms)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    bool running() const { return pid_ > 0; }
    // Sends the child a signal, as SIGKILL, without waiting for it.
    void signal(int number) {
        if (pid_ > 0) kill(pid_, number);
    }

private:
    pid_t pid_ = -1;
};

// A virtual X server on a display number of its own choosing.
class VirtualDisplay {
public:
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        server_.start({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, {},
                      -1, fds[1], true);
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        return true;
    }
    const std::string& name() const { return name_; }

private:
    Child server_;
    std::string name_;
};

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[static_cast<std::size_t>((y * width + x) * 3)]; }
};

// A screenshot of one window, through ImageMagick's import as a PPM.
inline Image screenshot(const std::string& display, const std::string& window) {
    Image img;
    CommandResult r = run("import -display " + display + " -window " + window + " -depth 8 ppm:- 2>/dev/null");
    std::istringstream in(r.out);
    std::string magic;
    int maxval = 0;
    in >> magic >> img.width >> img.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0) return {};
    img.rgb.resize(static_cast<std::size_t>(img.width * img.height * 3));
    in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
    return img;
}

// The screen in the window: the largest 4:3 rectangle, centred. Reads the
// colour at the centre of screen pixel (x, y).
struct ShownScreen {
    const Image& img;
    double left = 0, top = 0, w = 0, h = 0;
    explicit ShownScreen(const Image& i) : img(i) {
        w = std::min<double>(i.width, i.height * 4.0 / 3.0);
        h = w * 3.0 / 4.0;
        left = (i.width - w) / 2;
        top = (i.height - h) / 2;
    }
    const unsigned char* pixel(int x, int y) const {
        return img.at(static_cast<int>(left + (x + 0.5) * w / kScreenWidth),
                      static_cast<int>(top + (y + 0.5) * h / kScreenHeight));
    }
    bool lit(int x, int y) const {
        const unsigned char* p = pixel(x, y);
        return p[0] + p[1] + p[2] > 60;
    }
};

inline int paletteIndexOf(const unsigned char* p) {
    const auto& pal = displayPalette();
    for (int i = 0; i < 16; ++i) {
        const Rgb& c = pal[static_cast<std::size_t>(i)];
        if (std::abs(c.r - p[0]) <= 8 && std::abs(c.g - p[1]) <= 8 && std::abs(c.b - p[2]) <= 8) return i;
    }
    return -1;
}

// Text printed at a row and column must show exactly its glyphs' pixels;
// gives the colours it is shown in.
inline std::vector<int> expectText(const ShownScreen& s, int row, int column, const std::string& text) {
    std::vector<int> colours;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph& g = glyph(static_cast<unsigned char>(text[i]));
        int x0 = 8 * (column - 1 + static_cast<int>(i)), y0 = 8 * (row - 1);
        int colour = -1;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool set = (g[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
                EXPECT_EQ(s.lit(x0 + x, y0 + y), set) << "'" << text << "' character " << i << " pixel " << x << "," << y;
                if (set) colour = paletteIndexOf(s.pixel(x0 + x, y0 + y));
            }
        colours.push_back(colour);
    }
    return colours;
}

// The screen as the window shows it, as palette indices: each of the 320 x
// 200 pixels is read at its centre and matched to the game's colours 0..31
// (black is 0). -1 where the colour is none of them.
inline std::vector<int> shownIndices(const ShownScreen& s) {
    const auto& pal = displayPalette();
    std::vector<int> out(static_cast<std::size_t>(kScreenWidth * kScreenHeight), -1);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const unsigned char* p = s.pixel(x, y);
            for (int i = 0; i < 32; ++i) {
                const Rgb& c = pal[static_cast<std::size_t>(i)];
                if (std::abs(c.r - p[0]) <= 8 && std::abs(c.g - p[1]) <= 8 && std::abs(c.b - p[2]) <= 8) {
                    out[static_cast<std::size_t>(y * kScreenWidth + x)] = i;
                    break;
                }
            }
        }
    return out;
}

}  // namespace vorx::xtest
