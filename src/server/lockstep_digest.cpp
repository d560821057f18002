/*
 * Feeds the screen first and the state's JSON text second into one running hash, so a change in
 * either order or text changes what the machines compare.
 */
#include "server/lockstep_digest.h"

#include <cstdio>

#include "host/common/state_json.h"

namespace vorx::server {

std::string lockstepDigest(const Game& g, double delayUnits) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto add = [&h](unsigned char b) {
        h ^= b;
        h *= 0x100000001b3ULL;
    };
    for (std::uint8_t p : g.screen.pixels) add(p);
    for (char c : stateJson(g, delayUnits, "waiting-for-key").dump()) add(static_cast<unsigned char>(c));
    // Sixteen digits and the closing zero; small values are padded with leading zeros.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace vorx::server
