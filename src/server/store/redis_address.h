#pragma once
// Where the shared store is: `redis://HOST:PORT`, as the server's --redis
// option gives it. HOST is a name, an IPv4 address or an IPv6 address in
// brackets; PORT is 1..65535 and may be left out for Redis's own 6379.
// Nothing else is taken (no user, password, database or query): a store
// address that says more than this is refused rather than half-read.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/store/room_store.h"

namespace vorx::store {

// A store that cannot be used: a bad address, a connection that cannot be
// made or was lost for good, a reply that makes no sense. The message is
// one line. The server's own kind, so that it treats every store alike.
using StoreError = server::StoreError;

struct RedisAddress {
    std::string host;  // without the brackets of an IPv6 address
    std::uint16_t port = 6379;

    // `redis://HOST:PORT` again, for messages.
    std::string url() const;
};

// Reads an address; throws StoreError with one line naming what is wrong.
RedisAddress parseRedisAddress(std::string_view text);

}  // namespace vorx::store
