// The folders under src/ depend in one direction only:
//
//   core <- weapons <- turn <- match <- shell <- host/common <- online <- host/png
//     <- one host: host/sdl | host/script | host/web | host/net | server (with server/store, server/tls)
//
// A file may include headers of its own folder and of the folders before it.
// A file's folder is the folder it lies in, exactly: server/store is a
// folder of its own, not a part of server, so what server/store and server
// include of each other is seen. The hosts stand side by side: each may
// include host/common, online, host/png and the game, never another host
// (a new host adds its folder to kFolders below); the server's own
// sub-folders (the shared store, TLS) stand beneath the server and are the
// server's alone. The game folders and host/common include nothing but the
// standard library's headers, so that every host, the browser's compiler
// included, can build them as they are; host/common may also use
// nlohmann/json, which is headers only and builds anywhere (the state as
// JSON is shared by the script runner and the page); online, what every
// online client and the server share, has the same rules. host/png is
// where the native hosts' libpng goes. Two POSIX functions declared by
// <ctime>, localtime_r and gmtime_r, are used there too: a header check
// cannot see them, docs/architecture.md names them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorx {
namespace {

namespace fs = std::filesystem;

struct Folder {
    const char* name;  // under src/, exactly the folder a file lies in
    int rank;          // may include folders of a lower rank and its own
    bool standardOnly;
    // The host a folder belongs to ("" for the shared folders): folders of
    // two hosts never include each other, whatever their ranks.
    const char* host;
};

const Folder kFolders[] = {
    {"core", 0, true, ""},         {"weapons", 1, true, ""},          {"turn", 2, true, ""},
    {"match", 3, true, ""},        {"shell", 4, true, ""},            {"host/common", 5, true, ""},
    {"online", 6, true, ""},       {"host/png", 7, false, ""},
    {"host/sdl", 9, false, "host/sdl"},     {"host/script", 9, false, "host/script"},
    {"host/web", 9, false, "host/web"},     {"host/net", 9, false, "host/net"},
    {"server/store", 8, false, "server"},   {"server/tls", 8, false, "server"},
    {"server", 9, false, "server"},
};

const char* const kOrder =
    "core <- weapons <- turn <- match <- shell <- host/common <- online <- host/png <- one host "
    "(server/store and server/tls beneath the server)";

// The folder a path under src/ lies in ("host/sdl/sdl_keys.h" lies in
// host/sdl, "server/store/room_log.h" in server/store), or nothing when it
// is in none of them.
const Folder* folderOf(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().generic_string();
    for (const Folder& f : kFolders)
        if (folder == f.name) return &f;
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
    if (*source->host && *target->host && std::string(source->host) != target->host)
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
        {"server/store/room_log.h", "host/common/replay_file.h", true},
        {"host/common/replay_file.cpp", "server/store/room_log.h", false},
        // Sub-folders are folders of their own, matched exactly.
        {"server/room.cpp", "server/store/room_log.h", true},
        {"server/store/room_log.cpp", "server/room.h", false},
        {"server/room.h", "server/store/room_store.h", true},
        {"server/store/room_log.h", "server/room.h", false},
        {"server/tls/tls_context.cpp", "server/room.h", false},
        {"host/sdl/sdl_host.cpp", "server/store/room_log.h", false},
        {"host/net/beast_transport.cpp", "server/tls/tls_context.h", false},
        {"host/common/sub/part.h", "core/host.h", false},  // no folder of the order
        {"host/script/script_output.cpp", "host/png/screen_png.h", true},
        {"host/sdl/screenshot.cpp", "host/png/screen_png.h", true},
        {"host/png/screen_png.cpp", "host/script/script_output.h", false},
    };
    for (const Case& c : cases) EXPECT_EQ(!refusal(c.from, c.header), c.allowed) << c.from << " -> " << c.header;
}

TEST(IncludeOrder, EveryIncludeUnderSrcKeepsTheOrder) {
    const fs::path src = fs::path(VORX_SOURCE_DIR) / "src";
    std::set<std::string> foldersSeen;
    std::map<std::string, std::set<std::string>> edges;  // folder -> the folders it includes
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
                // The native programs' reader of addresses stands on
                // Boost.URL; the page does not build it (cmake/web.cmake).
                const bool addressReader = from == "online/url_parts.cpp" && header.rfind("boost/url/", 0) == 0;
                if (addressReader) continue;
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
            const Folder* to = folderOf(header);
            if (folder && to && folder != to) edges[folder->name].insert(to->name);
        }
    }
    // Every pair of folders that include each other: a cycle the ranks
    // would let through (folders of one rank, such as server/store and
    // server/tls) shows here.
    for (const auto& entry : edges)
        for (const std::string& b : entry.second) {
            const std::string& a = entry.first;
            if (a < b && edges.count(b) && edges.at(b).count(a))
                ADD_FAILURE() << "src/" << a << " and src/" << b << " include each other";
        }
    // A scan that found nothing would pass whatever the code does.
    for (const char* f : {"core", "weapons", "turn", "match", "shell", "host/common", "online", "host/png", "host/script",
                          "server", "server/store", "server/tls"})
        EXPECT_TRUE(foldersSeen.count(f)) << "no file found in src/" << f;
    EXPECT_GT(includes, 100);
}

}  // namespace
}  // namespace vorx
