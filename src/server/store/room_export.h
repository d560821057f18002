#pragma once
// Writing one room of the shared store out as a replay file: its seed and
// every key of its log, in order, so that the script runner (or the game's
// window) plays the room again to its last screen. A finished room can be
// written as well as one still being played; the export reads the store and
// changes nothing in it.

#include <cstddef>
#include <string>

#include "server/store/redis_address.h"

namespace vorx::store {

// Writes the room `code` of the store at `address` to `path`. The file is
// checked before the store is asked: an existing one is replaced only when
// `force` is given, and its folder must take a new file. Throws InputError
// for the file (naming `option`) and StoreError for the store or a room it
// does not have. Returns the number of keys written.
std::size_t exportRoom(const RedisAddress& address, const std::string& code, const std::string& option,
                       const std::string& path, bool force);

}  // namespace vorx::store
