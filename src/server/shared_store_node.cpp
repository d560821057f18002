#include "server/shared_store_node.h"

#include <algorithm>

#include "server/server_log.h"
#include "server/tls/secrets.h"
#include "server/server.h"

namespace vorx::server {

namespace {

// A server's rooms add their keys over several connections at once.
store::RedisRoomStoreOptions withKeyConnections(store::RedisRoomStoreOptions o) {
    // Zero stands for "not chosen"; any other count is kept.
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
    // The record is returned without a lease. An unfinished room that could not be taken gives
    // nothing.
    if (stored && stored->finished) return std::move(stored->record);
    return std::nullopt;
}

bool SharedStoreNode::heldElsewhere(const std::string& code) {
    if (!store::validRoomCode(code)) return false;
    std::lock_guard lock(keeperMutex_);
    std::optional<std::string> owner = directory_.owner(code);
    return owner && *owner != store_.node();
}

std::optional<std::string> SharedStoreNode::ownerUrl(const std::string& code) {
    if (!store::validRoomCode(code)) return std::nullopt;
    std::lock_guard lock(keeperMutex_);
    std::optional<std::string> owner = directory_.owner(code);
    // Returning this server's own URL would make it relay to itself.
    if (!owner || *owner == store_.node()) return std::nullopt;
    return directory_.nodeUrl(*owner);
}

std::vector<std::optional<std::string>> SharedStoreNode::ownerUrls(const std::vector<std::string>& codes) {
    std::vector<std::optional<std::string>> out(codes.size());
    std::vector<std::string> asked;
    std::vector<std::size_t> where;
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (store::validRoomCode(codes[i])) {
            asked.push_back(codes[i]);
            where.push_back(i);
        }
    if (asked.empty()) return out;
    std::lock_guard lock(keeperMutex_);
    std::vector<std::optional<std::string>> owners = directory_.owners(asked);
    std::vector<std::string> nodes;
    for (const auto& o : owners)
        if (o && *o != store_.node() && std::find(nodes.begin(), nodes.end(), *o) == nodes.end()) nodes.push_back(*o);
    std::vector<std::optional<std::string>> urls = directory_.nodeUrls(nodes);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const auto& o = owners[i];
        if (!o || *o == store_.node()) continue;
        const auto n = static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), *o) - nodes.begin());
        if (n < urls.size()) out[where[i]] = urls[n];
    }
    return out;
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
    watch_ = std::thread([this] { watchRelays(); });
}

void SharedStoreNode::watchRelays() {
    const auto period = std::clamp(lease_ / 12, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, period, [this] { return stopping_; })) {
        lock.unlock();
        server_->checkRelays();
        lock.lock();
    }
}

void SharedStoreNode::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (watch_.joinable()) watch_.join();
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
        // Each step on its own: a store that refuses one (full, say) still
        // has the leases renewed and this node announced. This node's
        // address first: taking rooms over below (many, after the store's
        // primary moved) can outlast its lease, and the other nodes relay
        // this node's clients only while they know it.
        std::string problem;
        auto step = [&](const auto& f) {
            try {
                f();
            } catch (const std::exception& e) {
                if (problem.empty()) problem = e.what();
            }
        };
        step([&] {
            std::lock_guard keeper(keeperMutex_);
            directory_.announce(url_, lease_);
        });
        step([&] {
            for (const std::string& code : store_.renewLeases()) server_->drop(code);
        });
        step([&] {
            std::vector<std::string> problems;
            std::vector<RoomRecord> orphans = store_.takeOrphans(store_.held(), problems);
            for (const std::string& p : problems) logLine("cannot take a room over: " + p);
            if (!orphans.empty()) server_->adopt(std::move(orphans));
        });
        step([&] {
            std::lock_guard keeper(keeperMutex_);
            directory_.publish(server_->listings());
        });
        // Said when it starts or changes, not every round while it lasts.
        if (!problem.empty() && problem != lastProblem_) logLine("the shared store: " + problem);
        lastProblem_ = problem;
        lock.lock();
    }
}

}  // namespace vorx::server
