#include "launch_speeds.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace vorx::tools {

std::uint64_t oddPowerSum(double trig) {
    std::uint64_t sum = 0;
    for (int power = 1; power <= 32767; power += 2) {
        // (The page's C++ library has no std::bit_cast yet.)
        const float speed = launchSpeed(static_cast<std::int16_t>(power), trig);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &speed, sizeof bits);
        sum += bits;
    }
    return sum;
}

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

void mix(std::uint64_t& digest, std::uint64_t value) {
    for (int byte = 0; byte < 8; ++byte) {
        digest ^= (value >> (8 * byte)) & 0xff;
        digest *= kFnvPrime;
    }
}

}  // namespace

std::uint64_t launchSpeedDigest(const AimTrigSource& trig, int first, int last) {
    std::uint64_t digest = kFnvOffset;
    for (int angle = first; angle <= last; ++angle) {
        const AimTrig t = trig(static_cast<std::int16_t>(angle));
        mix(digest, oddPowerSum(t.cos));
        mix(digest, oddPowerSum(t.sin));
    }
    return digest;
}

std::string launchSpeedReport(bool angles) {
    std::string out;
    char line[64];
    if (angles) {
        for (int angle = -32768; angle <= 32767; ++angle) {
            const AimTrig t = aimTrig(static_cast<std::int16_t>(angle));
            std::snprintf(line, sizeof line, "%d %" PRIu64 " %" PRIu64 "\n", angle, oddPowerSum(t.cos),
                          oddPowerSum(t.sin));
            out += line;
        }
    }
    std::snprintf(line, sizeof line, "launch speeds %016" PRIx64 "\n", launchSpeedDigest());
    return out + line;
}

}  // namespace vorx::tools
