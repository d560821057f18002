// What one address may do: the connections it holds at once, the rooms it
// makes in an hour and the joins refused to it, each counted for its
// address group (an IPv6 /64 as one address).

#include <algorithm>

#include <boost/asio/ip/address.hpp>

#include "server/server.h"
#include "server/server_log.h"

namespace vorx::server {

namespace net = boost::asio;

bool Server::underHourlyLimit(std::map<std::string, std::pair<std::chrono::steady_clock::time_point, std::size_t>>& counts,
                              const std::string& address, std::size_t limit, bool count) {
    auto now = std::chrono::steady_clock::now();
    auto& [since, n] = counts[address];
    if (n == 0 || now - since > std::chrono::hours(1)) {
        since = now;
        n = 0;
    }
    if (n >= limit) return false;
    if (count) ++n;
    return true;
}

std::string addressGroup(const std::string& address) {
    boost::system::error_code ec;
    net::ip::address a = net::ip::make_address(address, ec);
    if (ec || !a.is_v6()) return address;
    net::ip::address_v6 v6 = a.to_v6();
    if (v6.is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, v6).to_string();
    // One home or one machine is given a /64 (2^64 addresses): it is
    // counted as one address, as a home behind one IPv4 address is.
    net::ip::address_v6::bytes_type bytes = v6.to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return net::ip::address_v6(bytes).to_string() + "/64";
}

bool Server::refusedJoinsLeft(const std::string& group, bool count, std::chrono::seconds& wait) {
    // A bucket of refusals that fills again by one a minute: an address
    // that guessed wrong 20 times waits a minute for each guess more, and
    // the honest players behind one shared address are not shut out for
    // long by one who guesses.
    const auto now = std::chrono::steady_clock::now();
    const double burst = static_cast<double>(limits_.refusedJoinsPerAddress);
    auto [it, fresh] = refused_.try_emplace(group, RefusedJoins{burst, now});
    RefusedJoins& r = it->second;
    r.left = std::min(burst, r.left + std::chrono::duration<double>(now - r.since).count() / kRefusedJoinRefill.count());
    r.since = now;
    if (r.left < 1.0) {
        wait = std::chrono::seconds(static_cast<long>((1.0 - r.left) * static_cast<double>(kRefusedJoinRefill.count())) + 1);
        return false;
    }
    if (count) r.left -= 1.0;
    if (r.left >= burst) refused_.erase(it);  // nothing to remember
    return true;
}

void Server::refusedJoin(const std::string& address, const std::string& what) {
    std::lock_guard lock(addressMutex_);
    // The same room or token asked for again counts once: a client that
    // retries a room the server no longer has is not shut out by it.
    const std::string group = addressGroup(address);
    if (!refusedWhat_[group].insert(what).second) return;
    std::chrono::seconds wait{};
    refusedJoinsLeft(group, true, wait);
}

bool Server::admit(const std::string& address) {
    std::lock_guard lock(addressMutex_);
    std::size_t& n = connections_[addressGroup(address)];
    if (n >= limits_.connectionsPerAddress) {
        if (n == limits_.connectionsPerAddress) logLine("refused a connection from " + address + ": too many at once");
        return false;
    }
    ++n;
    return true;
}

void Server::release(const std::string& address) {
    std::lock_guard lock(addressMutex_);
    auto it = connections_.find(addressGroup(address));
    if (it != connections_.end() && it->second > 0 && --it->second == 0) connections_.erase(it);
}

}  // namespace vorx::server
