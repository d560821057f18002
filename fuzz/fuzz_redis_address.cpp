// The --redis address: any text is read or refused with one line, never
// anything else; what is read names a host and a port that make sense.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/store/redis_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        vorx::store::RedisAddress a = vorx::store::parseRedisAddress(text);
        if (a.host.empty() || a.port == 0) __builtin_trap();
        // What it reads, written back, reads the same.
        vorx::store::RedisAddress again = vorx::store::parseRedisAddress(a.url());
        if (again.host != a.host || again.port != a.port) __builtin_trap();
    } catch (const vorx::store::StoreError& e) {
        if (std::string(e.what()).find_first_of("\r\n") != std::string::npos) __builtin_trap();
    }
    return 0;
}
