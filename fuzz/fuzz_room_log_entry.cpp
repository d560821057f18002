// An entry of a room's log as the store gives it back: the input is the ID
// and then field names and values, separated by NUL bytes. Any entry is
// read or refused with one line; what is read writes back to the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/store/stream_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find('\0', start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::vector<std::pair<std::string, std::string>> fields;
    for (std::size_t i = 1; i + 1 < parts.size(); i += 2) fields.emplace_back(parts[i], parts[i + 1]);
    try {
        vorx::store::LoggedKey k = vorx::store::readStreamEntry(parts[0], fields);
        if (k.seat < 1 || k.seat > 4 || k.number < 1 || k.key.empty()) __builtin_trap();
        if (vorx::store::streamIdOf(k.number) != parts[0]) __builtin_trap();
        vorx::store::LoggedKey again = vorx::store::readStreamEntry(
            vorx::store::streamIdOf(k.number), {{"seat", std::to_string(k.seat)}, {"key", vorx::store::streamKeyText(k.key)}});
        if (!(again == k)) __builtin_trap();
    } catch (const vorx::store::StoreError& e) {
        if (std::string(e.what()).find_first_of("\r\n") != std::string::npos) __builtin_trap();
    }
    return 0;
}
