// The match a link carries: any fragment is read or refused with one line,
// never anything else; a match that is read is one a link can carry, and
// carries it again unchanged.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/web/share_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view fragment(reinterpret_cast<const char*>(data), size);
    vorx::ShareRead read = vorx::readShareFragment(fragment);
    if (!read.error.empty()) {
        if (read.error.find('\n') != std::string::npos || read.error.find('\r') != std::string::npos) __builtin_trap();
        if (read.value) __builtin_trap();
        return 0;
    }
    if (!read.value) return 0;
    std::string again = vorx::shareFragment(*read.value);
    if (again.empty()) __builtin_trap();
    vorx::ShareRead back = vorx::readShareFragment(again);
    if (!back.value || back.value->seed != read.value->seed || back.value->keys != read.value->keys) __builtin_trap();
    return 0;
}
