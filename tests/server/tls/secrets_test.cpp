// The server's secrets on OpenSSL: the one SHA-256 of the build (token
// hashes and the tools' digests of recorded runs), random secrets and the
// constant-time comparison.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "server/tls/secrets.h"

namespace vorx::server {
namespace {

// The published test vectors, across the block boundaries, and a zero
// byte, which a C string would lose.
TEST(Secrets, Sha256OfKnownMessages) {
    struct Case {
        std::string data, digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits in the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1, '\0'), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(sha256Hex(c.data), c.digest) << c.data.size() << " bytes";
}

TEST(Secrets, NewSecretsAreHexOfTheirLengthAndNeverRepeat) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string s = newSecret(16);
        ASSERT_EQ(s.size(), 32u);
        EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos) << s;
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_EQ(newSecret(8).size(), 16u);
    // Every hex digit turns up in both places of a byte: none is stuck.
    std::set<char> high, low;
    const std::string many = newSecret(512);
    for (std::size_t i = 0; i < many.size(); i += 2) {
        high.insert(many[i]);
        low.insert(many[i + 1]);
    }
    EXPECT_EQ(high.size(), 16u);
    EXPECT_EQ(low.size(), 16u);
}

TEST(Secrets, SameSecretComparesWholeStrings) {
    EXPECT_TRUE(sameSecret("abc", "abc"));
    EXPECT_TRUE(sameSecret("", ""));
    EXPECT_FALSE(sameSecret("abc", "abd"));
    EXPECT_FALSE(sameSecret("abc", "abcd"));
    EXPECT_FALSE(sameSecret("abc", ""));
    EXPECT_FALSE(sameSecret(std::string("a\0b", 3), std::string("a\0c", 3)));
}

}  // namespace
}  // namespace vorx::server
