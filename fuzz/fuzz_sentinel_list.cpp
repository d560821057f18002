// The --redis-sentinel list and the --redis-master name: any text is read
// or refused with one line; what is read is 1 to 16 sentinels, none twice,
// each a host and a port that read the same when written back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/store/sentinel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    vorx::store::validMasterName(text);
    try {
        const auto list = vorx::store::parseSentinelList(text);
        if (list.empty() || list.size() > 16) __builtin_trap();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& a = list[i];
            if (a.host.empty() || a.port == 0) __builtin_trap();
            for (std::size_t j = 0; j < i; ++j)
                if (list[j].host == a.host && list[j].port == a.port) __builtin_trap();
            const bool v6 = a.host.find(':') != std::string::npos;
            const auto again =
                vorx::store::parseSentinelList((v6 ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port));
            if (again.size() != 1 || again[0].host != a.host || again[0].port != a.port) __builtin_trap();
        }
    } catch (const vorx::store::StoreError& e) {
        const std::string m = e.what();
        if (m.find_first_of("\r\n") != std::string::npos || m.rfind("--redis-sentinel: ", 0) != 0) __builtin_trap();
    }
    return 0;
}
