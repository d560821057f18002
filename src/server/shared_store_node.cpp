#include "server/shared_store_node.h"

#include "server/tls/secrets.h"
#include "server/peer.h"
#include "server/server.h"

namespace vorx::server {

namespace {

// A server's rooms add their keys over several connections at once.
store::RedisRoomStoreOptions withKeyConnections(store::RedisRoomStoreOptions o) {
    if (o.keyConnections == 0) o.keyConnections = 8;
    return o;
}

}  // namespace

SharedStoreNode::SharedStoreNode(const store::RedisAddress& address, store::RedisRoomStoreOptions options,
                                 std::shared_ptr<store::PrimaryAddress> primary)
    : rooms_(address, {}, primary),
      keeper_(address, {}, primary),
      store_(rooms_, withKeyConnections(options)),
      directory_(keeper_, options.node),
      lease_(options.lease) {
    // One secret for all the servers of the store: the first to start makes it.
    keeper_.command({"SET", "vorx:relay-secret", newSecret(16), "NX"});
    relaySecret_ = store::expectText(keeper_.command({"GET", "vorx:relay-secret"}), "reading the relay secret");
}

SharedStoreNode::~SharedStoreNode() { stop(); }

std::optional<RoomRecord> SharedStoreNode::take(const std::string& code) {
    if (std::optional<RoomRecord> taken = store_.takeRoom(code)) return taken;
    // A finished room is watched from its log on whichever server is asked:
    // it takes no more keys, so no server needs to hold it.
    std::optional<store::StoredRoom> stored = store_.loadRoom(code);
    if (stored && stored->finished) return std::move(stored->record);
    return std::nullopt;
}

std::optional<std::string> SharedStoreNode::ownerUrl(const std::string& code) {
    if (!store::validRoomCode(code)) return std::nullopt;
    std::lock_guard lock(keeperMutex_);
    std::optional<std::string> owner = directory_.owner(code);
    if (!owner || *owner == store_.node()) return std::nullopt;
    return directory_.nodeUrl(*owner);
}

std::vector<std::string> SharedStoreNode::publicRooms() {
    std::vector<store::PublicRoom> rooms;
    {
        std::lock_guard lock(keeperMutex_);
        rooms = directory_.publicRooms();
    }
    std::vector<std::string> out;
    for (store::PublicRoom& r : rooms) out.push_back(std::move(r.listing));
    return out;
}

void SharedStoreNode::start(Server& server, const std::string& url) {
    server_ = &server;
    url_ = url;
    {
        std::lock_guard lock(keeperMutex_);
        directory_.announce(url_, lease_);
    }
    thread_ = std::thread([this] { rounds(); });
}

void SharedStoreNode::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (!server_) return;
    // Every key a room handed over is answered before its room is let go.
    store_.flush();
    try {
        std::lock_guard lock(keeperMutex_);
        for (const std::string& code : store_.held()) directory_.release(code);
        directory_.withdraw();
    } catch (const std::exception& e) {
        logLine(std::string("cannot let the rooms go: ") + e.what());
    }
}

void SharedStoreNode::rounds() {
    const auto period = std::max(lease_ / 3, std::chrono::milliseconds(10));
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, period, [this] { return stopping_; })) {
        lock.unlock();
        try {
            // This node's address first: taking rooms over below (many, after
            // the store's primary moved) can outlast its lease, and the other
            // nodes relay this node's clients only while they know it.
            {
                std::lock_guard keeper(keeperMutex_);
                directory_.announce(url_, lease_);
            }
            for (const std::string& code : store_.renewLeases()) server_->drop(code);
            std::vector<std::string> problems;
            std::vector<RoomRecord> orphans = store_.takeOrphans(store_.held(), problems);
            for (const std::string& p : problems) logLine("cannot take a room over: " + p);
            if (!orphans.empty()) server_->adopt(std::move(orphans));
            std::lock_guard keeper(keeperMutex_);
            directory_.publish(server_->listings());
        } catch (const std::exception& e) {
            logLine(std::string("the shared store: ") + e.what());
        }
        lock.lock();
    }
}

}  // namespace vorx::server
