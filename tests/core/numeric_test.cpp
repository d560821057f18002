#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/numeric.h"

namespace vorx {
namespace {

// The game's rounding the plain way: the library's rounding in the default
// mode (to nearest, ties to even), then clamped to int.
int plainRound(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r >= 2147483647.0) return std::numeric_limits<int>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

TEST(RoundHalfEven, TiesToEvenAndClampedAtTheEdgesOfInt) {
    const struct {
        double v;
        int want;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-2.5, -2},
        {0.49999999999999994, 0},  // just below a half: a careless +0.5 makes 1
        {-0.49999999999999994, 0},
        {2147483646.5, 2147483646},
        {2147483647.0, std::numeric_limits<int>::max()},
        {2147483647.5, std::numeric_limits<int>::max()},
        {-2147483647.5, std::numeric_limits<int>::min()},
        {-2147483648.0, std::numeric_limits<int>::min()},
        {-2147483649.0, std::numeric_limits<int>::min()},
        {4503599627370495.5, std::numeric_limits<int>::max()},
        {1e300, std::numeric_limits<int>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<int>::min()},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.v), c.want) << c.v;
}

// Random doubles of every size (raw bit patterns, quarters, small
// fractions) round exactly as the library does.
TEST(RoundHalfEven, AgreesWithTheLibraryEverywhere) {
    std::mt19937_64 rng(3);
    int differ = 0;
    for (int i = 0; i < 300000; ++i) {
        const std::uint64_t bits = rng();
        double raw;
        std::memcpy(&raw, &bits, sizeof raw);
        const double quarter = static_cast<double>(static_cast<std::int64_t>(rng() % 20000000000ull) - 10000000000LL) / 4.0;
        const double fraction = static_cast<double>(static_cast<std::int64_t>(rng()) >> 40) / static_cast<double>(1u << (rng() % 30));
        for (double v : {raw, quarter, fraction})
            if (roundHalfEven(v) != plainRound(v) && ++differ <= 5) ADD_FAILURE() << v;
    }
    EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace vorx
