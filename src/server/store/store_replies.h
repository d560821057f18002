#pragma once
// The store's replies read into rooms, logs and lists: the one place where
// what Redis answers (which another program, or a later version, may have
// written) is checked, apart from the commands that ask, so that every
// shape of reply can be tried on them.

#include <string>
#include <string_view>
#include <vector>

#include "server/store/redis_connection.h"
#include "server/store/room_directory.h"
#include "server/store/room_log.h"

namespace vorx::store {

// A token's SHA-256 as the store keeps it: 64 lowercase hex digits.
bool isTokenHash(std::string_view s);

// The record of a room from its hash's fields (HGETALL), refused field by
// field with StoreError; fields of a later version are left alone.
StoredRoom readMeta(const std::string& code, const RedisReply& r);
// The keys of an XRANGE reply of a room's log, each entry an ID and its
// fields; StoreError for an entry of another shape or content.
std::vector<LoggedKey> readLogReply(const std::string& code, const RedisReply& r);
// The public rooms of the list's hash (HGETALL), those with a code a room
// can have.
std::vector<PublicRoom> readPublicRooms(const RedisReply& r);

}  // namespace vorx::store
