// Typed input fed from fuzzed keys: lines are edited, read as items and as
// numbers until the keys run out. Nothing may crash, leave the screen or
// overflow.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/text_input.h"
#include "host/headless_host.h"
#include "key_mix.h"

using namespace vorx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HeadlessHost host;
    Game g(host);
    openScreen(g.screen);
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + size;
    while (p < end) host.pushKey(tools::keyFromBytes(p, end));
    try {
        for (int i = 0; i < 1000; ++i) {
            std::string item = inputLine(g, i % 2 ? "Power: " : "Angle: ");
            if (item.size() > kMaxInputLength) std::abort();
            (void)numberValue(item);
        }
    } catch (const HostStop&) {
    }
    if (g.screen.cursorRow < 1 || g.screen.cursorRow > 25 || g.screen.cursorColumn < 1 || g.screen.cursorColumn > 41)
        std::abort();
    (void)numberValue(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
