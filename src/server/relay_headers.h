#pragma once
// What another server of the store says, in the headers of the upgrade it
// sends, about the client it passes on: the client's own address (so that
// the limits per address are the client's) and the link base the client
// reached it by. Read only when the secret the servers share is given.

#include <optional>
#include <string>
#include <string_view>

namespace vorx::server {

struct RelayedClient {
    std::string address;   // a numeric IPv4 or IPv6 address
    std::string linkBase;  // "http(s)://HOST/" or empty: the serving server's own
};

// Nothing when the secret is not `secret` (compared in constant time) or
// the address is no numeric address; a link base that is not a plain
// http(s) address ending in "/" is left out, not refused.
std::optional<RelayedClient> readRelayHeaders(std::string_view secretHeader, std::string_view forHeader,
                                              std::string_view linkHeader, const std::string& secret);

}  // namespace vorx::server
