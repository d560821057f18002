// The server's once-a-second upkeep: rooms let go from memory when idle or
// finished, rooms untouched for --keep-days removed, the per-address counts
// of past hours forgotten, and memory handed back to the system.

#include <malloc.h>

#include <vector>

#include <boost/beast/core/error.hpp>

#include "server/server.h"
#include "server/server_log.h"

namespace vorx::server {

void Server::upkeep() {
    upkeepTimer_.expires_after(std::chrono::seconds(1));
    upkeepTimer_.async_wait([this](boost::beast::error_code ec) {
        if (ec || stopping_) return;
        const auto now = std::chrono::steady_clock::now();
        if (store_.loadsOnDemand()) {
            // Every second, so that a finished room nobody watches leaves
            // at once; a look at each room in memory is cheap.
            unloadIdleRooms();
            if (upkeep_.keepDays > 0 && now - lastRemoval_ >= std::chrono::hours(1)) {
                lastRemoval_ = now;
                removeOldRooms();
            }
        }
        if (now - lastPrune_ >= std::chrono::minutes(1)) {
            lastPrune_ = now;
            forgetOldCounts();
        }
        // glibc keeps freed memory for the process; a connection that held
        // megabytes (a long welcome queued) hands it back here.
        if (trimWanted_.exchange(false)) malloc_trim(0);
        upkeep();
    });
}

void Server::unloadIdleRooms(std::optional<std::chrono::steady_clock::duration> grace) {
    std::vector<std::pair<std::string, std::shared_ptr<Room>>> gone;
    {
        // A room being read (a long one takes a second or so) is not
        // waited for: the next second looks again.
        std::unique_lock load(loadMutex_, std::try_to_lock);
        if (!load.owns_lock()) return;
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(roomsMutex_);
        for (auto it = rooms_.begin(); it != rooms_.end();) {
            if (it->second && it->second->retireIfIdle(now, grace.value_or(upkeep_.unloadAfter))) {
                gone.emplace_back(it->second->code(), std::move(it->second));
                it = rooms_.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [code, room] : gone) store_.release(code);
    }
    for (const auto& [code, room] : gone) {
        metrics_.roomUnloaded();
        logLine("room " + code + ": left memory (" + (room->over() ? "its match is over" : "no client in it") + ")");
    }
    // The rooms themselves go here, outside every lock.
    if (!gone.empty()) {
        gone.clear();
        trimWanted_ = true;
    }
}

void Server::forgetOldCounts() {
    // An address's hourly count is kept only for its hour: a server that
    // meets millions of addresses does not keep them all.
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(addressMutex_);
    for (auto it = created_.begin(); it != created_.end();)
        it = now - it->second.first > std::chrono::hours(1) ? created_.erase(it) : std::next(it);
    // Refused joins come back one a minute: an address whose allowance is
    // whole again has nothing to remember.
    const double burst = static_cast<double>(limits_.refusedJoinsPerAddress);
    for (auto it = refused_.begin(); it != refused_.end();) {
        const double left =
            it->second.left + std::chrono::duration<double>(now - it->second.since).count() / kRefusedJoinRefill.count();
        it = left >= burst ? refused_.erase(it) : std::next(it);
    }
    // What an address was refused is remembered while its allowance is not whole.
    for (auto it = refusedWhat_.begin(); it != refusedWhat_.end();)
        it = refused_.count(it->first) ? std::next(it) : refusedWhat_.erase(it);
}

void Server::makeRoomInMemory() {
    if (store_.loadsOnDemand() && roomCount() >= limits_.rooms) unloadIdleRooms(std::chrono::seconds(0));
}

void Server::removeOldRooms() {
    if (upkeep_.keepDays <= 0) return;
    std::lock_guard load(loadMutex_);
    std::vector<std::string> removed = store_.removeUntouched(
        std::chrono::hours(24) * upkeep_.keepDays, [this](const std::string& code) { return holds(code); });
    for (const std::string& code : removed)
        logLine("room " + code + ": removed, untouched for " + std::to_string(upkeep_.keepDays) + " days");
}

}  // namespace vorx::server
