// A random-values file (vorx-script --random) from fuzzed text: its values,
// each in [0, 1) and never a negative zero, which written back as the
// shortest decimal read back the same, or one short error line naming the
// file and a line, never a crash.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/script/script_runner.h"

using namespace vorx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::deque<float> values;
    try {
        values = parseRandomValues(text, "fuzz.random");
    } catch (const InputError& e) {
        std::string m = e.what();
        if (m.rfind("fuzz.random:", 0) != 0 || m.find('\n') != std::string::npos || m.size() > 400) std::abort();
        return 0;
    }
    std::string written;
    for (float v : values) {
        if (!(v >= 0.0f && v < 1.0f) || std::signbit(v)) std::abort();
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        if (ec != std::errc{}) std::abort();
        written.append(buf, end).push_back('\n');
    }
    if (parseRandomValues(written, "again.random") != values) std::abort();
    return 0;
}
