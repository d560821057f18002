#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "launch_speeds.h"

namespace vorx::tools {
namespace {

std::uint32_t bitsOf(float f) {
    std::uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

double up(double t) { return std::nextafter(t, std::numeric_limits<double>::infinity()); }

// Does any power a 16-bit field can hold store a different speed (to the
// bit, so that -0 and +0 count as different) for trig a than for trig b?
bool anyStoredSpeedDiffers(double a, double b) {
    for (int p = -32768; p <= 32767; ++p) {
        const auto power = static_cast<std::int16_t>(p);
        if (bitsOf(launchSpeed(power, a)) != bitsOf(launchSpeed(power, b))) return true;
    }
    return false;
}

// A trig value a few steps of one unit in the last place from where power
// times it falls exactly between two neighbouring singles: the steps
// around it cross that midpoint, so some neighbouring pair stores two
// different speeds for that power.
double nearMidpoint(int power, double around, int steps) {
    const float f = static_cast<float>(power * around);
    const double mid = (static_cast<double>(f) + std::nextafter(f, std::numeric_limits<float>::infinity())) / 2.0;
    double t = mid / power;
    for (; steps > 0; --steps) t = up(t);
    for (; steps < 0; ++steps) t = std::nextafter(t, -1.0);
    return t;
}

// The reduction to odd powers and one sum is exact: for pairs of trig
// values one unit in the last place apart (as far apart as the native and
// the page's maths libraries ever are), the sums differ exactly when some
// power of the whole 16-bit range stores a different speed. The pairs straddle rounding midpoints of
// odd and even powers, small and large, of both signs of trig; they also
// start at the two zeros and at the game's own angles.
TEST(LaunchSpeeds, OddPowerSumChangesExactlyWhenAStoredSpeedDoes) {
    std::vector<double> from;
    for (int power : {1, 3, 7, 100, 255, 2, 64, 32766, 32767, 12345})
        for (double around : {0.7071, 0.0012, 0.999})
            for (int steps = -2; steps <= 1; ++steps) {
                from.push_back(nearMidpoint(power, around, steps));
                from.push_back(-nearMidpoint(power, around, steps));
            }
    // Zeros: a sine of 0 gives zeros of the power's sign; a negative zero
    // is a different speed from the positive one.
    from.push_back(0.0);
    from.push_back(-0.0);
    for (int angle : {0, 1, 45, 89, 90, 91, 180, 270, 360, -360, 540, -32768, 32767}) {
        const AimTrig t = aimTrig(static_cast<std::int16_t>(angle));
        from.push_back(t.cos);
        from.push_back(t.sin);
    }
    int differing = 0, alike = 0;
    for (double t : from) {
        const double next = up(t);
        const bool differs = anyStoredSpeedDiffers(t, next);
        EXPECT_EQ(oddPowerSum(t) != oddPowerSum(next), differs) << "trig " << t;
        ++(differs ? differing : alike);
    }
    // Both kinds are there, or the table proves nothing.
    EXPECT_GT(differing, 20);
    EXPECT_GT(alike, 20);
}

// The digest sees any one stored speed change, of a cosine or of a sine,
// and only that: a last-bit change of the library value that stores the
// same speeds leaves it as it was. It tells the cosine from the sine.
TEST(LaunchSpeeds, DigestChangesWithTheStoredSpeedsOfOneAngle) {
    constexpr int kFirst = 40, kLast = 50, kChanged = 45;
    const std::uint64_t game = launchSpeedDigest(aimTrig, kFirst, kLast);
    auto changed = [](double AimTrig::*component, double value) {
        return [component, value](std::int16_t angle) {
            AimTrig t = aimTrig(angle);
            if (angle == kChanged) t.*component = value;
            return t;
        };
    };
    const double cross = nearMidpoint(3, 0.7071, 0), before = std::nextafter(cross, -1.0);
    ASSERT_TRUE(anyStoredSpeedDiffers(before, cross));
    for (double AimTrig::*component : {&AimTrig::cos, &AimTrig::sin}) {
        EXPECT_NE(launchSpeedDigest(changed(component, before), kFirst, kLast),
                  launchSpeedDigest(changed(component, cross), kFirst, kLast));
    }

    const AimTrig t = aimTrig(kChanged);
    ASSERT_FALSE(anyStoredSpeedDiffers(t.cos, up(t.cos)));
    EXPECT_EQ(launchSpeedDigest(changed(&AimTrig::cos, up(t.cos)), kFirst, kLast), game);

    auto swapped = [](std::int16_t angle) {
        const AimTrig t = aimTrig(angle);
        return AimTrig{t.sin, t.cos};
    };
    EXPECT_NE(launchSpeedDigest(swapped, kFirst, kLast), game);
}

}  // namespace
}  // namespace vorx::tools
