#pragma once
// A server that keeps its rooms in a shared store (--redis), as one node of
// several: it keeps its rooms' leases alive, lets go of a room another node
// holds now, takes over the rooms of a node that stopped renewing (at once
// when a client asks for one, else at the next round), and tells the other
// nodes where it is.
//
// Each round comes every third of a lease, so a dead node's rooms are
// served again within about a lease and a third of its death. The clients
// it relays to other nodes are checked more often: a relay to a node that
// no longer holds its room (paused past its lease, or dead) is ended within
// a moment of the room's lease running out, and its client comes again.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "server/node_group.h"
#include "server/store/redis_connection.h"
#include "server/store/redis_room_store.h"

namespace vorx::server {

class Server;

class SharedStoreNode : public NodeGroup {
public:
    // Connects (throws StoreError when the store cannot be reached); every
    // connection follows `primary` when one is given (sentinel.h).
    SharedStoreNode(const store::RedisAddress& address, store::RedisRoomStoreOptions options,
                    std::shared_ptr<store::PrimaryAddress> primary = nullptr);
    ~SharedStoreNode() override;

    store::RedisRoomStore& store() { return store_; }
    // The room to serve: one nobody holds (claimed), or a finished one,
    // which only watchers join.
    std::optional<RoomRecord> take(const std::string& code) override;
    std::vector<std::string> publicRooms() override;
    std::optional<std::string> ownerUrl(const std::string& code) override;
    std::vector<std::optional<std::string>> ownerUrls(const std::vector<std::string>& codes) override;
    bool heldElsewhere(const std::string& code) override;
    const std::string& relaySecret() const override { return relaySecret_; }

    // Starts the rounds for `server`, announcing it at `url`.
    void start(Server& server, const std::string& url);
    // Ends the rounds and lets go of every room (each key is kept already),
    // so that other nodes take them over at once.
    void stop();

private:
    void rounds();
    // Every few hundred milliseconds: relays whose room moved are ended.
    void watchRelays();

    store::RedisConnection rooms_, keeper_;
    std::mutex keeperMutex_;  // the keeper's connection: the rounds and the room list
    store::RedisRoomStore store_;
    store::RoomDirectory directory_;
    std::chrono::milliseconds lease_;
    std::string relaySecret_;
    Server* server_ = nullptr;
    std::string url_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_, watch_;
    std::string lastProblem_;  // the rounds' latest trouble with the store
};

}  // namespace vorx::server
