// The built programs against the files and arguments a careless or hostile
// user gives them: each is refused at once with one short line and status
// 2, in little memory, and nothing the player kept is lost. A recording
// runner killed in the middle of a match leaves a replay of every key it
// took.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/common/input_file.h"
#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "script_files.h"
#include "support/key_list_print.h"

extern char** environ;

namespace vorx {
namespace {

namespace fs = std::filesystem;

// The sanitizers' own memory dwarfs what is measured here (g++ and clang
// say they are on in different ways).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif
#else
constexpr bool kMemoryMeasured = true;
#endif

struct Finished {
    int status = -1;      // the exit status; -1 when it did not exit
    bool killed = false;  // ended by a signal
    std::string err;      // what it wrote on standard error
    long maxKb = -1;      // its peak resident memory, -1 when not measured
};

// The peak memory of a program is measured by GNU time, which starts it
// from a small process of its own: a program started from this one would be
// charged with the memory of the tests until it replaces itself.
const char* const kTime = "/usr/bin/time";

// A started program: standard input from `input` (else /dev/null),
// standard output thrown away, standard error to `errPath`.
pid_t start(std::vector<std::string> argv, const std::string& errPath, int input = -1) {
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

Finished finish(pid_t pid, const std::string& errPath) {
    Finished f;
    if (pid < 0) {
        ADD_FAILURE() << "the program did not start";
        return f;
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    f.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    f.killed = WIFSIGNALED(wstatus);
    f.err = test::readWholeFile(errPath);
    return f;
}

// Writes `bytes` zeros into a pipe, or as many as its reader takes before
// it closes its end.
void feedZeros(int fd, std::size_t bytes) {
    // A reader that stops early makes write fail with EPIPE; the signal
    // that comes with it stays blocked in this thread.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::vector<char> zeros(1 << 16, '\0');
    for (std::size_t sent = 0; sent < bytes;) {
        ssize_t n = write(fd, zeros.data(), std::min(zeros.size(), bytes - sent));
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    close(fd);
}

// Runs a program to its end and measures its memory; with `pipedZeros` its
// standard input is a pipe that brings that many zero bytes.
Finished runToEnd(const std::vector<std::string>& program, const std::string& errPath, std::size_t pipedZeros = 0) {
    if (access(kTime, X_OK) != 0) {
        ADD_FAILURE() << kTime << " is missing: scripts/setup.sh installs it";
        return {};
    }
    const std::string memPath = errPath + ".kb";
    std::vector<std::string> argv = {kTime, "-f", "%M", "-o", memPath};
    argv.insert(argv.end(), program.begin(), program.end());
    int fds[2] = {-1, -1};
    if (pipedZeros > 0 && pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    pid_t pid = start(argv, errPath, fds[0]);
    std::thread feeder;
    if (pipedZeros > 0) {
        close(fds[0]);
        feeder = std::thread(feedZeros, fds[1], pipedZeros);
    }
    Finished f = finish(pid, errPath);
    if (feeder.joinable()) feeder.join();
    // The last line is the figure ("Command exited with ..." may come first).
    std::string mem = test::readWholeFile(memPath);
    std::size_t last = mem.find_last_of('\n', mem.size() > 1 ? mem.size() - 2 : 0);
    f.maxKb = std::atol(mem.c_str() + (last == std::string::npos ? 0 : last + 1));
    return f;
}

class HostileInput : public ::testing::Test {
protected:
    test::ScratchDir dir;
    test::ScratchDir logs;  // what the programs print, apart from the files they are given
    const std::string errPath = logs.file("stderr.txt");
    const std::string kept = "VORX replay 1\n# kept by a player\nseed 3\nkeys\nqxyz{Enter}\n";

    // A file of `size` bytes that costs no disk: a hole the system reads as zeros.
    std::string sparse(const std::string& name, std::uintmax_t size) {
        std::string path = dir.write(name, "");
        fs::resize_file(path, size);
        return path;
    }
    // What the runner needs when it refuses nothing: its peak memory for
    // the smallest run.
    long baselineKb() {
        return runToEnd({VORX_SCRIPT_PATH, "--keys", "q"}, errPath).maxKb;
    }
};

constexpr std::size_t kHundredMegabytes = 100'000'000;

TEST_F(HostileInput, TheRunnerRefusesEachAtOnceWithOneShortLine) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::size_t pipedZeros;
        std::string says;
    };
    const std::string limit = "larger than 8 MiB (8388608 bytes), the most a ";
    const std::string hugeKeys = sparse("huge.keys", kHundredMegabytes);
    const std::string hugeReplay = sparse("huge.replay", kHundredMegabytes);
    const std::string longName = dir.write("name.keys", "{" + std::string(8'000'000, 'A') + "}");
    const std::string bom = dir.write("bom.replay", "\xEF\xBB\xBFVORX replay 1\nseed 1\nkeys\nq\n");
    const std::string later = dir.write("later.replay", "VORX replay 99999999999999999999\nseed 1\nkeys\nq\n");
    const std::string crcr = dir.write("crcr.replay", "VORX replay 1\nseed 1\ncreated x\r\r\nkeys\nq\n");
    const Case cases[] = {
        {"100 MB key file", {"--keys-file", hugeKeys}, 0, hugeKeys + ": " + limit + "key file may hold"},
        {"100 MB replay", {"--replay", hugeReplay}, 0, hugeReplay + ": " + limit + "replay may hold"},
        {"100 MB of keys through a pipe", {"--keys-file", "/dev/stdin"}, kHundredMegabytes,
         "/dev/stdin: " + limit + "key file may hold"},
        {"a replay through a pipe that never ends", {"--replay", "/dev/stdin"}, ~std::size_t{0},
         "/dev/stdin: " + limit + "replay may hold"},
        {"/dev/zero as a replay", {"--replay", "/dev/zero"}, 0, "/dev/zero: is neither a regular file nor a pipe"},
        {"/dev/urandom as keys", {"--keys-file", "/dev/urandom"}, 0, "/dev/urandom: is neither"},
        {"/dev/zero as random values", {"--random", "/dev/zero"}, 0, "/dev/zero: is neither"},
        {"a folder as keys", {"--keys-file", dir.path().string()}, 0, dir.path().string() + ": is a folder"},
        {"an 8 MB key name", {"--keys-file", longName}, 0,
         longName + ":1: unknown key name {" + std::string(40, 'A') + "...} (named keys: "},
        {"a byte-order mark", {"--replay", bom}, 0, bom + ":1: the file starts with a byte-order mark"},
        {"a later format", {"--replay", later}, 0,
         later + ":1: the replay is of format 99999999999999999999, written by a later version"},
        {"a value ending in two carriage returns", {"--replay", crcr}, 0,
         crcr + ":3: the created value \"x\\r\" holds a control character"},
        {"a seed with a line feed", {"--seed", "5\n"}, 0,
         "--seed needs a whole number from 0 to 4294967295, not \"5\\n\""},
        {"a long bad seed", {"--seed", std::string(100000, '9')}, 0,
         "--seed needs a whole number from 0 to 4294967295, not \"" + std::string(40, '9') + "...\""},
        {"a long unknown option", {"--" + std::string(100000, 'x')}, 0,
         "unknown option --" + std::string(38, 'x') + "... (see --help)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {VORX_SCRIPT_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Finished f = runToEnd(argv, errPath, c.pipedZeros);
        EXPECT_EQ(f.status, 2) << c.what << ": " << f.err.substr(0, 200);
        EXPECT_EQ(f.err.rfind("vorx-script: " + c.says, 0), 0u) << c.what << ": " << f.err.substr(0, 200);
        EXPECT_EQ(f.err.find('\n'), f.err.size() - 1) << c.what;
        EXPECT_LT(f.err.size(), 400u) << c.what;
        if (kMemoryMeasured) {
            EXPECT_LT(f.maxKb, 20 * 1024) << c.what;
        }
    }
}

// Keys cost at most 16 bytes each: a key file at the limit, whose first
// key ends the program, is read whole before the run.
TEST_F(HostileInput, AKeyFileAtTheLimitCostsAtMostSixteenBytesAKey) {
    const std::size_t keys = kInputFileLimit;
    const std::string path = dir.write("full.keys", "q" + std::string(keys - 1, 'x'));
    Finished f = runToEnd({VORX_SCRIPT_PATH, "--keys-file", path}, errPath);
    EXPECT_EQ(f.status, 0) << f.err;
    if (!kMemoryMeasured) GTEST_SKIP() << "memory is not measured under the sanitizers";
    long base = baselineKb();
    EXPECT_LE(f.maxKb - base, static_cast<long>(16 * keys / 1024)) << "peak " << f.maxKb << " kB, baseline " << base;
}

// What the runner must not destroy: the replay it plays (however it is
// named), an existing file without --force, or any file it reads.
TEST_F(HostileInput, TheRunnerKeepsWhatItDidNotWrite) {
    const std::string replay = dir.write("kept.replay", kept);
    const std::string keys = dir.write("kept.keys", kept);
    fs::create_hard_link(replay, dir.file("alias.replay"));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {"recording onto the replay", {"--replay", replay, "--record", replay}, "--record: " + replay + " is the file --replay reads"},
        {"recording onto its other name",
         {"--replay", replay, "--record", dir.file("alias.replay")},
         "--record: " + dir.file("alias.replay") + " is the file --replay reads"},
        {"recording onto it by a longer path",
         {"--replay", replay, "--record", dir.file(".") + "/kept.replay", "--force"},
         "is the file --replay reads"},
        {"recording over an existing file", {"--keys", "q", "--record", replay},
         "--record: " + replay + " exists already: give another name, or add --force"},
        {"recording onto the key file", {"--keys-file", keys, "--record", keys, "--force"}, "is the file --keys-file reads"},
        {"the state onto the key file", {"--keys-file", keys, "--state", keys}, "--state: " + keys + " is the file --keys-file reads"},
        {"the screen onto the replay", {"--replay", replay, "--screen", dir.file("alias.replay")}, "is the file --replay reads"},
        {"--force alone", {"--keys", "q", "--force"}, "--force only applies to --record"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {VORX_SCRIPT_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Finished f = runToEnd(argv, errPath);
        EXPECT_EQ(f.status, 2) << c.what << ": " << f.err;
        EXPECT_EQ(f.err.rfind("vorx-script: ", 0), 0u) << c.what << ": " << f.err;
        EXPECT_NE(f.err.find(c.says), std::string::npos) << c.what << ": " << f.err;
        EXPECT_EQ(test::readWholeFile(replay), kept) << c.what;
        EXPECT_EQ(test::readWholeFile(keys), kept) << c.what;
    }
    // With --force an existing file is replaced, by the keys the game took.
    Finished f = runToEnd({VORX_SCRIPT_PATH, "--keys", "xq{Up}", "--record", replay, "--force"}, errPath);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(readReplayFile(replay).keys, (KeyList{"x", "q"}));
    // Nothing of the recordings is left beside it.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"kept.replay", "kept.keys", "alias.replay"}));
}

// A pipe that no program writes to yet is waited for, and the person is
// told so; once a writer comes, the run goes on.
TEST_F(HostileInput, APipeWithoutAWriterIsToldAndThenRead) {
    const std::string fifo = dir.file("keys.fifo"), state = dir.file("s.json");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = start({VORX_SCRIPT_PATH, "--keys-file", fifo, "--state", state}, errPath);
    const std::string notice = "vorx-script: waiting for a program to write to the pipe " + fifo + "\n";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (test::readWholeFile(errPath) != notice && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(test::readWholeFile(errPath), notice);
    {
        std::ofstream writer(fifo, std::ios::binary);
        writer << "o{Esc}\nq";
    }
    Finished f = finish(pid, errPath);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, notice);
    EXPECT_EQ(nlohmann::json::parse(test::readWholeFile(state))["ended"], "program-end");
}

// The runner killed with SIGKILL in the middle of a match: its recording
// loads, holds the keys it took (the first of the script's), and replays
// to the very point where it was killed.
TEST_F(HostileInput, ARunnerKilledMidMatchLeavesAReplayOfEveryKeyTaken) {
    // Two people; a shot is fired, then an angle is typed and erased for
    // a long time.
    std::string script = "s{Enter}{Enter}{Enter}{Enter}45{Enter}70{Enter}{Enter}";
    for (int i = 0; i < 1'000'000; ++i) script += "1{Bksp}";
    const std::string keysPath = dir.write("long.keys", script), rec = dir.file("killed.replay");
    const KeyList all = parseKeyNotation(script, true);

    pid_t pid = start({VORX_SCRIPT_PATH, "--keys-file", keysPath, "--record", rec}, errPath);
    // Killed once a few hundred keys of the typing are in the file.
    // The runner first makes and removes a file of that name to see that it
    // can write there: a size that cannot be read is no size.
    auto longEnough = [&] {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(rec, ec);
        return !ec && size > 3000;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!longEnough() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, SIGKILL);
    Finished killed = finish(pid, errPath);
    ASSERT_TRUE(killed.killed) << "the runner ended before it was killed: " << killed.err;

    Replay replay = readReplayFile(rec);
    const std::size_t taken = replay.keys.size();
    EXPECT_EQ(replay.seed, 1u);
    ASSERT_GT(taken, parseKeyNotation("s{Enter}{Enter}{Enter}{Enter}45{Enter}70{Enter}{Enter}").size());
    ASSERT_LT(taken, all.size());
    EXPECT_EQ(replay.keys, all.first(taken));

    // The replay, and the script cut where the replay ends, end alike.
    const std::string a = dir.file("a.json"), b = dir.file("b.json"), pa = dir.file("a.pgm"), pb = dir.file("b.pgm");
    const KeyList cut = all.first(taken);
    const std::string cutPath = dir.write("cut.keys", writeKeyNotation(std::vector<std::string>(cut.begin(), cut.end())));
    Finished replayed = runToEnd({VORX_SCRIPT_PATH, "--replay", rec, "--state", a, "--screen", pa}, errPath);
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    Finished scripted = runToEnd({VORX_SCRIPT_PATH, "--keys-file", cutPath, "--state", b, "--screen", pb}, errPath);
    ASSERT_EQ(scripted.status, 0) << scripted.err;
    nlohmann::json stateA = nlohmann::json::parse(test::readWholeFile(a));
    EXPECT_EQ(stateA, nlohmann::json::parse(test::readWholeFile(b)));
    EXPECT_EQ(test::readWholeFile(pa), test::readWholeFile(pb));
    // In the match, both tanks alive, at a prompt.
    EXPECT_EQ(stateA["ended"], "waiting-for-key");
    EXPECT_EQ(stateA["aliveCount"], 2);
}

#ifdef VORX_GAME_PATH
// The window's command line, without a display: what cannot be played is
// refused before any window, and a run that takes no key leaves an
// existing file as it was, even with --force.
TEST_F(HostileInput, TheWindowKeepsWhatItDidNotWrite) {
    const std::string replay = dir.write("kept.replay", kept);
    fs::create_hard_link(replay, dir.file("alias.replay"));
    const std::string huge = sparse("huge.replay", kHundredMegabytes);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"recording over an existing file", {"--record", replay}, 2, "vorx: --record: " + replay + " exists already"},
        {"recording onto the replay", {"--replay", replay, "--record", dir.file("alias.replay"), "--force"}, 2,
         "vorx: --record: " + dir.file("alias.replay") + " is the file --replay reads"},
        {"a 100 MB replay", {"--replay", huge}, 2, "vorx: " + huge + ": larger than 8 MiB"},
        {"/dev/zero as a replay", {"--replay", "/dev/zero"}, 2, "vorx: /dev/zero: is neither a regular file nor a pipe"},
        {"--force alone", {"--force"}, 2, "vorx: --force only applies to --record"},
        // Allowed, but the window cannot open: no key is taken.
        {"replacing a file, with no display", {"--record", replay, "--force"}, 1, "vorx: "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                         "SDL_VIDEODRIVER=x11", VORX_GAME_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Finished f = runToEnd(argv, errPath);
        EXPECT_EQ(f.status, c.status) << c.what << ": " << f.err;
        EXPECT_EQ(f.err.rfind(c.says, 0), 0u) << c.what << ": " << f.err;
        EXPECT_EQ(f.err.find('\n'), f.err.size() - 1) << c.what << ": " << f.err;
        EXPECT_EQ(test::readWholeFile(replay), kept) << c.what;
        if (kMemoryMeasured) {
            EXPECT_LT(f.maxKb, 40 * 1024) << c.what;
        }
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"kept.replay", "alias.replay", "huge.replay"}));
}
#endif

}  // namespace
}  // namespace vorx
