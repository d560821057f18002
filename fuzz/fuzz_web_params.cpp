// The page's address parameters: any query is read or refused with one
// line, never anything else; a query that is read gives values in range.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/web/web_params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view query(reinterpret_cast<const char*>(data), size);
    vorx::InputRead<vorx::WebParams> read = vorx::readWebParams(query);
    // Refused with one short line and nothing read, or read with no line.
    if (read.value.has_value() == !read.error.empty()) __builtin_trap();
    if (!read.value) {
        if (read.error.find('\n') != std::string::npos || read.error.find('\r') != std::string::npos) __builtin_trap();
        if (read.error.size() > 400) __builtin_trap();
        return 0;
    }
    const vorx::WebParams& params = *read.value;
    if (!(params.speed >= 0.0) || !std::isfinite(params.speed)) __builtin_trap();
    for (const std::string& key : params.keys)
        if (key.empty() || key.size() > 2) __builtin_trap();
    return 0;
}
