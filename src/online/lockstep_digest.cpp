/*
 * Chains two fnv1a calls, the second starting from the first one's result, so one hash covers the
 * screen and then the state text.
 */
#include "online/lockstep_digest.h"

#include <cstdio>

#include "host/common/state_json.h"

namespace vorx::online {

std::uint64_t fnv1a(std::uint64_t hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string lockstepDigest(const Game& g, double delayUnits) {
    std::uint64_t h = fnv1a(kFnvOffset, g.screen.pixels.data(), g.screen.pixels.size());
    const std::string state = stateJson(g, delayUnits, "waiting-for-key").dump();
    h = fnv1a(h, state.data(), state.size());
    // Sixteen digits and the closing null; zero padding keeps the width that isDigest demands.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace vorx::online
