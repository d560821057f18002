#pragma once
// The version of VORX, set once in CMakeLists.txt (its project() line) and
// handed to the compiler as VORX_VERSION; the programs' --version, the
// package and the tests all read it from there.

#include <string_view>

#ifndef VORX_VERSION
#error "VORX_VERSION is set by CMakeLists.txt for everything that uses host/common"
#endif

namespace vorx {

inline constexpr std::string_view kVersion = VORX_VERSION;

// The second line of both programs' --version.
inline constexpr std::string_view kCopyrightNotice =
    "Copyright 2026 VORX developers. MIT licence: free to use, change and share, without warranty.";

}  // namespace vorx
