// The folders under src/ depend in one direction only:
//
//   core <- weapons <- turn <- match <- shell <- host/common <- online <- host/<one host>
//
// A file may include headers of its own folder and of the folders before it.
// The hosts (host/sdl, host/script, host/web) stand side by side: each may
// include host/common and the game, never another host (a new host adds
// its folder to kFolders below). The game folders and host/common include
// nothing but the standard library's headers, so that every host, the
// browser's compiler included, can build them as they are; host/common may
// also use nlohmann/json, which is headers only and builds anywhere (the
// state as JSON is shared by the script runner and the page); online, what
// every online client and the server share, has the same rules. Two POSIX
// functions declared by <ctime>, localtime_r and gmtime_r, are used there
// too: a header check cannot see them, docs/architecture.md names them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorx {
namespace {

namespace fs = std::filesystem;

struct Folder {
    const char* name;  // under src/
    int rank;          // may include folders of a lower rank and its own
    bool standardOnly;
};

constexpr int kHostRank = 7;

const Folder kFolders[] = {
    {"core", 0, true},           {"weapons", 1, true},        {"turn", 2, true},
    {"match", 3, true},          {"shell", 4, true},          {"host/common", 5, true},
    {"online", 6, true},
    {"host/sdl", kHostRank, false}, {"host/script", kHostRank, false}, {"host/web", kHostRank, false},
    {"host/net", kHostRank, false}, {"server", kHostRank, false},
};

const char* const kOrder = "core <- weapons <- turn <- match <- shell <- host/common <- online <- one host";

// The folder a path under src/ lies in ("host/sdl/sdl_keys.h" lies in
// host/sdl), or nothing when it is in none of them.
const Folder* folderOf(const std::string& path) {
    for (const Folder& f : kFolders) {
        std::string prefix = std::string(f.name) + "/";
        if (path.rfind(prefix, 0) == 0) return &f;
    }
    return nullptr;
}

// Why a file in `from` may not include `header` (a path under src/), or
// nothing when it may.
std::optional<std::string> refusal(const std::string& from, const std::string& header) {
    const Folder* source = folderOf(from);
    if (!source) return "the file is in no folder of the order (" + std::string(kOrder) + ")";
    const Folder* target = folderOf(header);
    if (!target) return header + " is in no folder of the order (" + std::string(kOrder) + ")";
    if (source == target) return std::nullopt;
    if (source->rank == kHostRank && target->rank == kHostRank)
        return std::string(source->name) + " may not include another host's " + header +
               " (shared host code goes in host/common)";
    if (target->rank > source->rank)
        return std::string(source->name) + " may not include " + header + ": the folders depend one way, " + kOrder;
    return std::nullopt;
}

// The header an #include line names and whether it is in angle brackets;
// nothing for any other line.
struct Include {
    std::string header;
    bool angle = false;
};
std::optional<Include> includeOf(const std::string& line) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return std::nullopt;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return std::nullopt;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return std::nullopt;
    const char close = line[i] == '<' ? '>' : '"';
    const std::size_t end = line.find(close, i + 1);
    if (end == std::string::npos) return std::nullopt;
    return Include{line.substr(i + 1, end - i - 1), close == '>'};
}

// The C++20 standard library headers, the only ones the game may use.
const std::set<std::string>& standardHeaders() {
    static const std::set<std::string> names = {
        "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "cassert", "cctype", "cerrno",
        "cfenv", "cfloat", "charconv", "chrono", "cinttypes", "climits", "clocale", "cmath", "compare",
        "complex", "concepts", "condition_variable", "coroutine", "csetjmp", "csignal", "cstdarg", "cstddef",
        "cstdint", "cstdio", "cstdlib", "cstring", "ctime", "cuchar", "cwchar", "cwctype", "deque",
        "exception", "execution", "expected", "filesystem", "format", "forward_list", "fstream", "functional",
        "future", "initializer_list", "iomanip", "ios", "iosfwd", "iostream", "istream", "iterator", "latch",
        "limits", "list", "locale", "map", "memory", "memory_resource", "mutex", "new", "numbers", "numeric",
        "optional", "ostream", "queue", "random", "ranges", "ratio", "regex", "scoped_allocator", "semaphore",
        "set", "shared_mutex", "source_location", "span", "sstream", "stack", "stdexcept", "stop_token",
        "streambuf", "string", "string_view", "syncstream", "system_error", "thread", "tuple", "type_traits",
        "typeindex", "typeinfo", "unordered_map", "unordered_set", "utility", "valarray", "variant", "vector",
        "version",
    };
    return names;
}

TEST(IncludeOrder, TheRuleItself) {
    struct Case {
        const char* from;
        const char* header;
        bool allowed;
    };
    const Case cases[] = {
        {"core/screen.cpp", "core/screen.h", true},
        {"weapons/settling.cpp", "core/tank_picture.h", true},
        {"weapons/settling.cpp", "match/match.h", false},
        {"turn/utility.cpp", "match/match.h", false},
        {"match/match_loop.cpp", "shell/shell.h", false},
        {"shell/program.cpp", "match/match.h", true},
        {"shell/program.cpp", "host/common/run_end.h", false},
        {"host/common/run_end.h", "core/host.h", true},
        {"host/common/cp437.cpp", "host/script/script_runner.h", false},
        {"online/online_host.cpp", "host/common/run_chain.h", true},
        {"host/common/run_chain.cpp", "online/online_host.h", false},
        {"host/web/web_transport.cpp", "online/transport.h", true},
        {"host/sdl/sdl_keys.cpp", "host/common/cp437.h", true},
        {"host/sdl/sdl_keys.cpp", "host/script/headless_host.h", false},
        {"host/web/web_host.cpp", "host/sdl/sdl_host.h", false},
        {"host/script/script_runner.cpp", "shell/shell.h", true},
        {"host/headless_host.cpp", "core/host.h", false},  // no folder of the order
        {"core/game.h", "tools/key_mix.h", false},
        {"server/store/room_store.h", "host/common/replay_file.h", true},
        {"host/common/replay_file.cpp", "server/store/room_store.h", false},
    };
    for (const Case& c : cases) EXPECT_EQ(!refusal(c.from, c.header), c.allowed) << c.from << " -> " << c.header;
}

TEST(IncludeOrder, EveryIncludeUnderSrcKeepsTheOrder) {
    const fs::path src = fs::path(VORX_SOURCE_DIR) / "src";
    std::set<std::string> foldersSeen;
    int includes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file() || (file.extension() != ".cpp" && file.extension() != ".h")) continue;
        const std::string from = fs::relative(file, src).generic_string();
        const Folder* folder = folderOf(from);
        if (folder) foldersSeen.insert(folder->name);
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::optional<Include> inc = includeOf(line);
            if (!inc) continue;
            ++includes;
            const std::string& header = inc->header;
            const std::string where = "src/" + from;
            if (inc->angle) {
                bool sharedJson = folder && (std::string(folder->name) == "host/common" || std::string(folder->name) == "online") &&
                                  header == "nlohmann/json.hpp";
                if (folder && folder->standardOnly && !standardHeaders().count(header) && !sharedJson)
                    ADD_FAILURE_AT(where.c_str(), number)
                        << folder->name << " may use only the standard library, not <" << header << ">";
                continue;
            }
            if (!fs::is_regular_file(src / header)) {
                ADD_FAILURE_AT(where.c_str(), number)
                    << "\"" << header << "\" is not a path under src/ (includes are written from src/)";
                continue;
            }
            if (auto why = refusal(from, header)) ADD_FAILURE_AT(where.c_str(), number) << *why;
        }
    }
    // A scan that found nothing would pass whatever the code does.
    for (const char* f : {"core", "weapons", "turn", "match", "shell", "host/common", "online", "host/script"})
        EXPECT_TRUE(foldersSeen.count(f)) << "no file found in src/" << f;
    EXPECT_GT(includes, 100);
}

}  // namespace
}  // namespace vorx
