// The whole program from a fuzzed key stream with a small delay budget. The
// facts that must always hold are checked at every key wait and after every
// turn; a broken one aborts with its description.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/headless_host.h"
#include "invariants.h"
#include "key_mix.h"
#include "shell/shell.h"

using namespace vorx;

namespace {

void fail(const std::vector<std::string>& broken) {
    if (broken.empty()) return;
    for (const auto& b : broken) std::fprintf(stderr, "broken: %s\n", b.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HeadlessHost host;
    Game g(host);
    g.random.lockSeed(size > 0 ? data[0] : 1);
    const std::uint8_t* p = data + (size > 0 ? 1 : 0);
    const std::uint8_t* end = data + size;
    while (p < end) host.pushKey(tools::keyFromBytes(p, end));
    host.maxUnits = 20000;
    host.onKeyWait = [&] {
        if (g.screen.isOpen) fail(tools::checkAtKeyWait(g));
    };
    g.afterTurn = [&] { fail(tools::checkAfterTurn(g)); };
    try {
        runProgram(g);
    } catch (const HostStop&) {
    }
    return 0;
}
