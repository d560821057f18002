// The page's address parameters: any query is read or refused with one
// line, never anything else; a query that is read gives values in range.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/web/web_params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view query(reinterpret_cast<const char*>(data), size);
    vorx::WebParamsRead read = vorx::readWebParams(query);
    if (!read.error.empty()) {
        if (read.error.find('\n') != std::string::npos || read.error.find('\r') != std::string::npos) __builtin_trap();
        if (!read.params.keys.empty() || read.params.seed || read.params.replay) __builtin_trap();
        return 0;
    }
    if (!(read.params.speed >= 0.0) || !std::isfinite(read.params.speed)) __builtin_trap();
    for (const std::string& key : read.params.keys)
        if (key.empty() || key.size() > 2) __builtin_trap();
    return 0;
}
