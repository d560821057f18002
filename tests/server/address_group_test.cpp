// The address the per-address limits count: an IPv6 client, which holds a
// whole /64, is one address, not 2^64 of them.

#include <gtest/gtest.h>

#include "server/server.h"

namespace vorx::server {
namespace {

TEST(AddressGroup, AnIpv6AddressCountsAsItsSlash64AndIpv4AsItself) {
    const std::pair<const char*, const char*> cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"},  // IPv4 on an IPv6 socket
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"unknown", "unknown"},
    };
    for (const auto& [address, group] : cases) EXPECT_EQ(addressGroup(address), group) << address;
}

}  // namespace
}  // namespace vorx::server
