// The replay reader from fuzzed text: a replay whose text, written again,
// reads back as the same replay, or one clean, short error line that names
// the file and a line, never a crash. The same bytes at the start of a text
// past the size limit are refused for the size alone, before any line is
// read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/common/replay_file.h"

using namespace vorx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // One text just past the limit, made once; each input is copied to its start.
    static std::string oversized(kInputFileLimit + 1, '\n');
    if (size <= oversized.size()) {
        std::memcpy(oversized.data(), data, size);
        try {
            parseReplay(oversized, "big.replay");
            std::abort();
        } catch (const InputError& e) {
            if (e.line() != 0 || e.problem().find("larger than 8 MiB") != 0) std::abort();
        }
    }

    Replay r;
    try {
        r = parseReplay(text, "fuzz.replay");
    } catch (const InputError& e) {
        std::string m = e.what();
        // A message quotes at most 40 characters of the input (each shown
        // in at most four), so it is never long, whatever the input.
        if (m.rfind("fuzz.replay:", 0) != 0 || m.find('\n') != std::string::npos || m.size() > 400) std::abort();
        return 0;
    }
    // Every key and header a replay can hold can be written again (a line
    // feed, the one key the writer refuses, never comes out of a replay's
    // lines; a header value is printable text), unless its text would pass
    // the size limit (a raw backspace is written as {Bksp}): the writer
    // refuses that rather than write what its reader refuses.
    std::string written;
    try {
        written = replayText(r);
    } catch (const InputError& e) {
        if (e.problem().find("larger than 8 MiB") == std::string::npos || size * 7 < kInputFileLimit) std::abort();
        return 0;
    }
    Replay back = parseReplay(written, "again.replay");
    if (!(back == r)) std::abort();
    return 0;
}
