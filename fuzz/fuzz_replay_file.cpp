// The replay reader from fuzzed text: a replay whose text, written again,
// reads back as the same replay, or one clean error line that names the
// file and a line, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/common/replay_file.h"

using namespace vorx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Replay r;
    try {
        r = parseReplay(text, "fuzz.replay");
    } catch (const ReplayError& e) {
        std::string m = e.what();
        if (m.rfind("fuzz.replay:", 0) != 0 || m.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    // Every key a replay can hold can be written again (a line feed, the
    // one key the writer refuses, never comes out of a replay's lines).
    std::string written;
    try {
        written = replayText(r);
    } catch (const ReplayError&) {
        std::abort();
    }
    Replay back = parseReplay(written, "again.replay");
    if (back.seed != r.seed || back.keys != r.keys || back.created != r.created || back.program != r.program)
        std::abort();
    return 0;
}
