#pragma once
// Number conventions of the game: 16-bit integer fields, single-precision
// reals, and rounding to nearest with ties to even.

#include <cmath>
#include <cstdint>
#include <limits>


namespace vorx {

// Clamp any integer result into the 16-bit range of the game's fields.
constexpr std::int16_t clamp16(long long v) {
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<std::int16_t>(v);
}

// Round to the nearest integer, ties to even (the game's "round").
// Values beyond the range of int are clamped so the result is always defined.
// A flight rounds several times a step. Within the range of int, lrint
// rounds in the current mode, which is to nearest, ties to even; built
// without errno for maths (see CMakeLists.txt) it is the processor's own
// conversion, inline. Elsewhere: below 2^52 the sum with 2^52 has no
// fraction bits left and rounds the same way, and from 2^52 on every double
// is a whole number already.
inline int roundHalfEven(double v) {
    if (std::fabs(v) < 2147483646.0) return static_cast<int>(std::lrint(v));
    if (std::isnan(v)) return 0;
    constexpr double kNoFraction = 4503599627370496.0;  // 2^52
    const double a = std::fabs(v);
    double r = a < kNoFraction ? (a + kNoFraction) - kNoFraction : a;
    if (v < 0) r = -r;
    if (r >= 2147483647.0) return std::numeric_limits<int>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

// Largest integer not above v, clamped to the range of int.
inline int floorToInt(double v) {
    if (std::isnan(v)) return 0;
    double r = std::floor(v);
    if (r >= 2147483647.0) return std::numeric_limits<int>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

// A real value stored into an integer field: rounded, then clamped to 16 bits.
inline std::int16_t round16(double v) { return clamp16(roundHalfEven(v)); }

// A single-precision coordinate turned into a pixel coordinate.
inline int toPixel(float v) { return roundHalfEven(v); }

// A formula evaluated in double precision and stored in single precision.
inline float single(double v) { return static_cast<float>(v); }

}  // namespace vorx
