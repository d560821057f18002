#pragma once
// Every launch speed the flight can be given, walked exhaustively: for each
// of the 65,536 angles an aim can hold, the cosine and sine the flight takes
// (aimTrig) scaled by every power (launchSpeed). The maths libraries of
// different machines may differ in the last bit of a sine or a cosine; what
// must never differ is what the game stores. One digest of it all lets two
// builds compare.

#include <cstdint>
#include <functional>
#include <string>

#include "weapons/weapons.h"

namespace vorx::tools {

// One number that changes whenever any stored speed launchSpeed(p, trig)
// does, over every power p a 16-bit field can hold: the sum of the bit
// patterns of the speeds for the odd powers 1, 3, ..., 32767.
//
// The rest follow exactly: negating the power negates the product, which
// changes only the sign bit, and a power 2^k * m gives 2^k times the speed
// of m (scaling by a power of two is exact, and every product here is 0 or
// far from overflow and underflow: no angle's sine or cosine but sin 0 is
// below 3e-7); power 0 gives a zero of trig's sign, which power 1 shows.
// Among the odd powers the products all have trig's sign and move the same
// way as trig does, so two values of trig that give one power different
// speeds give every other power the same speed or one moved the same way,
// and the sums differ.
std::uint64_t oddPowerSum(double trig);

using AimTrigSource = std::function<AimTrig(std::int16_t)>;

// One angle on the way: its cosine and sine and their oddPowerSum.
struct AngleSums {
    int angle = 0;
    AimTrig trig;
    std::uint64_t cosSum = 0, sinSum = 0;
};

// FNV-1a (64 bits) over oddPowerSum of the cosine, then of the sine, of
// every angle from `first` to `last` (by default all 65,536), as aimTrig
// gives them unless `trig` stands in for it. `seen`, when given, is shown
// every angle on the way.
std::uint64_t launchSpeedDigest(const AimTrigSource& trig = aimTrig, int first = -32768, int last = 32767,
                                const std::function<void(const AngleSums&)>& seen = {});

// What `vorx-equivalence launch-speeds` prints, in every build alike: the
// line "launch speeds " and the digest in 16 hexadecimal digits. With
// `angles`, one line per angle comes first: "ANGLE COS SIN COS-SUM
// SIN-SUM", the cosine and sine as the 16 hexadecimal digits of their
// bits, so that two builds' maths libraries can be compared as well.
std::string launchSpeedReport(bool angles);

}  // namespace vorx::tools
