// A native client's links (--new-room URL, --join LINK) from fuzzed text:
// read into parts in their ranges, or refused with one line.

#include <cstddef>
#include <cstdint>
#include <string>

#include "online/room_link.h"

using namespace vorx::online;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        RoomLink l = parseRoomLink(text);
        if (l.host.empty() || l.port == 0) __builtin_trap();
        if (l.seat && (*l.seat < 1 || *l.seat > 4)) __builtin_trap();
        if (!l.token.empty() && (!l.seat || l.token.size() != 32)) __builtin_trap();
        if ((l.seat || !l.token.empty()) && l.room.empty()) __builtin_trap();
        if (l.room.size() > 64 || l.host.find_first_of("/?#@ ") != std::string::npos) __builtin_trap();
    } catch (const RoomLinkError& e) {
        std::string m = e.what();
        if (m.empty() || m.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
