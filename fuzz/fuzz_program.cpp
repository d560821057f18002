// The whole program from a fuzzed key stream with a small delay budget. The
// first byte seeds the random source, every further byte is a key (a zero
// byte and the byte after it an extended key). The facts that must always
// hold are checked at every key wait, after every turn and when a match is
// left; a broken one aborts with its description.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "key_mix.h"
#include "match_driver.h"

using namespace vorx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<std::string> keys;
    const std::uint8_t* p = data + 1;
    const std::uint8_t* end = data + size;
    while (p < end) keys.push_back(tools::keyFromBytes(p, end));
    tools::Replay run = tools::replayRun(data[0], keys, 20000);
    if (!run.failures.empty()) {
        for (const auto& f : run.failures) std::fprintf(stderr, "broken %s\n", f.what.c_str());
        std::abort();
    }
    return 0;
}
