// Typed input fed from fuzzed keys: lines are edited, read as items and as
// numbers until the keys run out. Nothing may crash or overflow; the text
// cursor stays on the screen, only the colour typed in (and the sky behind
// it) is drawn, an item never holds more than a line can, and no text reads
// as a number that is not a number.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/text_input.h"
#include "host/script/headless_host.h"
#include "key_mix.h"

using namespace vorx;

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HeadlessHost host;
    Game g(host);
    openScreen(g.screen);
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + size;
    while (p < end) host.pushKey(tools::keyFromBytes(p, end));
    host.onKeyWait = [&] {
        const Screen& s = g.screen;
        check(s.cursorRow >= 1 && s.cursorRow <= 25 && s.cursorColumn >= 1 && s.cursorColumn <= 41,
              "text cursor off the screen");
    };
    try {
        for (int i = 0; i < 1000; ++i) {
            std::string item = inputLine(g, i % 2 ? "Power: " : "Angle: ", kFirstPlayer);
            check(item.size() <= static_cast<std::size_t>(kMaxInputLength), "item longer than a line");
            check(!std::isnan(numberValue(item)), "an item that reads as not a number");
        }
    } catch (const HostStop&) {
    }
    for (std::uint8_t px : g.screen.pixels) check(px == 0 || px == 15, "a colour other than the text's");
    check(!std::isnan(numberValue(std::string_view(reinterpret_cast<const char*>(data), size))),
          "a text that reads as not a number");
    return 0;
}
