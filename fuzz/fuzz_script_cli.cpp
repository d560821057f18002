// The runner's command line from fuzzed arguments (split at zero bytes):
// options that make sense together, or one refusal on one line, never a
// crash. The parser reads the files it is given, so every file an option
// names is taken in a folder of the target's own, which holds one small key
// file, one random-values file and one replay; an input that could name a
// file elsewhere (a "/" in a file's name, an option's value given with
// "=") is not tried.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fuzz_arguments.h"
#include "host/script/script_cli.h"

using namespace vorx;

namespace {

const std::string& ownFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/vorx-fuzz-script-cli-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        std::string f = pattern;
        std::ofstream(f + "/keys") << "sAnn{Enter}";
        std::ofstream(f + "/random") << "0.5\n0.25\n";
        std::ofstream(f + "/replay") << "VORX replay 1\nseed 5\nkeys\nsA\n";
        return f;
    }();
    static const bool removed = [] {
        // Gone with the process, whatever the parser made in it.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ownFolder(), ignored);
        });
        return true;
    }();
    (void)removed;
    return folder;
}

const std::set<std::string> kFileOptions = {"--random", "--keys-file", "--replay", "--record",
                                            "--screen", "--png",       "--state",  "--console"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args = fuzzedArguments(data, size);
    args.erase(args.begin());  // the parser takes the arguments after the program's name
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) == 0 && args[i].find('=') != std::string::npos) return 0;
        if (kFileOptions.count(args[i]) && i + 1 < args.size()) {
            if (args[i + 1].find('/') != std::string::npos) return 0;
            args[i + 1] = ownFolder() + "/" + args[i + 1];
            ++i;
        }
    }
    try {
        ScriptCommand c = parseCommandLine(args);
        // The rules the parser states, held whatever the order of options.
        if (c.force && c.recordPath.empty()) std::abort();
        if (!c.recordPath.empty() && !c.options.randomValues.empty()) std::abort();
        for (float v : c.options.randomValues)
            if (!(v >= 0.0f && v < 1.0f)) std::abort();
        if (c.options.room && !c.recordPath.empty()) std::abort();
    } catch (const InputError& e) {
        // A path is shown whole, each byte in at most four characters.
        std::string m = e.what();
        if (m.empty() || m.size() > 400 + 4 * (size + ownFolder().size()) || m.find('\n') != std::string::npos)
            std::abort();
    }
    return 0;
}
