/*
 * Reduces the launch speeds over a range of angles to one 64-bit number. For each angle
 * launchSpeedDigest has oddPowerSum condense the cosine and the sine, then mix folds both sums
 * into the running digest, so their order matters. launchSpeedReport prints the digest and can
 * collect a line per angle through the callback.
 */
#include "launch_speeds.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace vorx::tools {

std::uint64_t oddPowerSum(double trig) {
    // 16,384 patterns of 32 bits add up to less than 2^46, so the sum cannot wrap.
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
        // Shifting takes the low byte first whatever the machine's byte order, so digests compare
        // across machines.
        digest ^= (value >> (8 * byte)) & 0xff;
        digest *= kFnvPrime;
    }
}

}  // namespace

std::uint64_t launchSpeedDigest(const AimTrigSource& trig, int first, int last,
                                const std::function<void(const AngleSums&)>& seen) {
    std::uint64_t digest = kFnvOffset;
    // The int counter can step past 32767 to end the loop; a 16-bit one could not.
    for (int angle = first; angle <= last; ++angle) {
        AngleSums a;
        a.angle = angle;
        a.trig = trig(static_cast<std::int16_t>(angle));
        a.cosSum = oddPowerSum(a.trig.cos);
        a.sinSum = oddPowerSum(a.trig.sin);
        mix(digest, a.cosSum);
        mix(digest, a.sinSum);
        if (seen) seen(a);
    }
    return digest;
}

std::string launchSpeedReport(bool angles) {
    std::string out;
    char line[128];
    auto bits = [](double d) {
        std::uint64_t b = 0;
        std::memcpy(&b, &d, sizeof b);
        return b;
    };
    auto write = [&](const AngleSums& a) {
        std::snprintf(line, sizeof line, "%d %016" PRIx64 " %016" PRIx64 " %" PRIu64 " %" PRIu64 "\n", a.angle,
                      bits(a.trig.cos), bits(a.trig.sin), a.cosSum, a.sinSum);
        out += line;
    };
    const std::uint64_t digest =
        angles ? launchSpeedDigest(aimTrig, -32768, 32767, write) : launchSpeedDigest();
    std::snprintf(line, sizeof line, "launch speeds %016" PRIx64 "\n", digest);
    return out + line;
}

}  // namespace vorx::tools
