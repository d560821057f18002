// What the server does with the other servers of a shared store: the
// store's calls on their own threads, which server serves a room, the
// relays to other servers watched until their room moves, and the secret
// relayed clients are passed with.

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include <boost/asio/post.hpp>

#include "server/relay.h"
#include "server/server.h"
#include "server/server_log.h"

namespace vorx::server {

namespace net = boost::asio;

void Server::storeWork(std::function<void()> work) {
    net::post(storeThreads_, [work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& e) {
            logLine(std::string("a call to the store failed: ") + e.what());
        }
    });
}

void Server::watchRelay(const std::string& code, const std::string& url, const std::shared_ptr<Relay>& relay) {
    std::lock_guard lock(relaysMutex_);
    relays_.push_back({code, url, relay});
}

void Server::checkRelays() {
    if (!nodes_) return;
    std::vector<WatchedRelay> watched;
    {
        std::lock_guard lock(relaysMutex_);
        std::erase_if(relays_, [](const WatchedRelay& w) { return w.relay.expired(); });
        watched = relays_;
    }
    if (watched.empty()) return;
    std::vector<std::string> codes;
    for (const WatchedRelay& w : watched) codes.push_back(w.code);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    std::vector<std::optional<std::string>> owners;
    try {
        owners = nodes_->ownerUrls(codes);
        lastRelayProblem_.clear();
    } catch (const std::exception& e) {
        // Said once, not at every check while the store is away.
        if (lastRelayProblem_ != e.what()) logLine(std::string("cannot ask who serves the relayed rooms: ") + e.what());
        lastRelayProblem_ = e.what();
        return;
    }
    std::map<std::string, std::optional<std::string>> ownerOf;
    for (std::size_t i = 0; i < codes.size() && i < owners.size(); ++i) ownerOf[codes[i]] = owners[i];
    std::set<std::string> moved;
    std::set<const Relay*> ended;
    for (const WatchedRelay& w : watched) {
        if (ownerOf[w.code] == w.url) continue;
        if (auto relay = w.relay.lock()) {
            relay->moved();
            ended.insert(relay.get());
        }
        moved.insert(w.code);
    }
    {
        // Ended: not watched again while its client is still on its way out.
        std::lock_guard lock(relaysMutex_);
        std::erase_if(relays_, [&](const WatchedRelay& w) {
            auto relay = w.relay.lock();
            return !relay || ended.count(relay.get());
        });
    }
    for (const std::string& code : moved)
        logLine("room " + code + ": no longer served where its relayed clients were sent: they connect again");
}

std::optional<std::string> Server::relayTarget(const std::string& code) {
    if (!nodes_) return std::nullopt;
    try {
        return nodes_->ownerUrl(code);
    } catch (const std::exception& e) {
        logLine(std::string("cannot ask who serves a room: ") + e.what());
        return std::nullopt;
    }
}

std::string Server::relaySecret() const { return nodes_ ? nodes_->relaySecret() : std::string(); }

}  // namespace vorx::server
