// Room codes, tokens and their hashes.

#include <gtest/gtest.h>

#include <set>

#include "server/secrets.h"

namespace vorx::server {
namespace {

// Checks that random tokens are lower-case hex and do not repeat, that hashing gives the known
// digest, and that comparing secrets notices a different character or length.
TEST(Secrets, RandomHexHashesAndComparison) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string t = randomHex(16);
        EXPECT_TRUE(isLowerHex(t, 32)) << t;
        seen.insert(t);
    }
    // The set drops duplicates, so 200 entries mean that no value came twice.
    EXPECT_EQ(seen.size(), 200u);
    // The standard's own example.
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(sameSecret("abcd", "abcd"));
    EXPECT_FALSE(sameSecret("abcd", "abce"));
    EXPECT_FALSE(sameSecret("abcd", "abc"));
    EXPECT_FALSE(isLowerHex("ABCD", 4));
    EXPECT_FALSE(isLowerHex("abc", 4));
}

}  // namespace
}  // namespace vorx::server
