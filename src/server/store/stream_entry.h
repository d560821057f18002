#pragma once
// A room's log in the shared store is a stream with one entry per accepted
// key: the entry's ID is 0-N (N the key's number, so the store itself keeps
// the numbers in order and refuses a second key N), its fields `seat` (1..4)
// and `key` (the one key in the runner's notation, readable in redis-cli).
// What comes back from the store is outside input like any other: an entry
// that does not have exactly that shape is refused with one line.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/store/redis_address.h"
#include "server/store/room_log.h"

namespace vorx::store {

// The entry's ID for key number `number`.
std::string streamIdOf(int number);
// The `key` field's text for a key (throws StoreError for a key the
// notation cannot write).
std::string streamKeyText(const std::string& key);

// Reads one entry: its ID and its fields as (name, value) pairs. Throws
// StoreError naming what is wrong.
LoggedKey readStreamEntry(std::string_view id, const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace vorx::store
