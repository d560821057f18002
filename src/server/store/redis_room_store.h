#pragma once
// The rooms kept in the shared store (store_keys.h has the names): the
// header in a hash, the log in a stream that every node can read back.
//
// A key goes into the log only through one script that, in the same step,
// checks that this node holds the room's lease and that the key's number is
// the next one. So a node that lost its room without noticing cannot add a
// key after another node's, and a key can never be there twice; a resend
// after a lost reply finds its own key already there and is done.
//
// When appendKey returns, the store has the key. How safe it is from the
// store's own crash is the store's setting: with `appendfsync always` it is
// on disk; with Redis's default (everysec) up to a second of keys can be
// lost if the store's machine dies (docs in the README).

#include <chrono>
#include <string>

#include "server/store/redis_connection.h"
#include "server/store/room_store.h"

namespace vorx::store {

// Raised by appendKey when this node does not hold the room's lease: the
// key was not added and the room must be let go.
struct NotOwnerError : StoreError {
    using StoreError::StoreError;
};

class RedisRoomStore : public RoomStore {
public:
    // `node` names this node as the room directory does (room_directory.h).
    // A finished room's header and log expire after `keepFinished`
    // (zero keeps them for ever).
    RedisRoomStore(RedisConnection& redis, std::string node,
                   std::chrono::milliseconds keepFinished = std::chrono::milliseconds(0));

    void createRoom(const RoomHeader& header) override;
    void appendKey(const std::string& code, const LoggedKey& key) override;
    void setTokenHash(const std::string& code, int seat, const std::string& tokenHash) override;
    void finishRoom(const std::string& code) override;
    std::optional<RoomLog> loadRoom(const std::string& code) override;
    std::vector<std::string> liveRooms() override;

    // The keys numbered after `after`, at most `count` of them: what a
    // spectator of a finished room, or a node catching up, reads.
    std::vector<LoggedKey> keysAfter(const std::string& code, int after, int count);

private:
    RedisConnection& redis_;
    std::string node_;
    std::chrono::milliseconds keepFinished_;
};

}  // namespace vorx::store
