#pragma once
// The store's primary as Sentinel knows it, for a server started with
// --redis-sentinel HOST:PORT[,HOST:PORT...] --redis-master NAME: the Redis
// that takes writes can change machines (Sentinel promotes a replica when
// the primary dies), and every connection of the server follows it.
//
// The watch asks the sentinels in turn for the primary's address
// (SENTINEL get-master-addr-by-name), and listens on one of them for
// +switch-master, so that a promotion is known within a moment of
// Sentinel's deciding it. A connection that loses its Redis or meets a
// READONLY reply (it reached a replica: the old primary, demoted) asks
// again; asks that come together (every lane at once) make one round of
// questions, not one each.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/store/redis_connection.h"

namespace vorx::store {

// Sentinel's port when a --redis-sentinel address gives none.
inline constexpr std::uint16_t kSentinelPort = 26379;

// "HOST:PORT[,HOST:PORT...]" (HOST a name, an IPv4 address or an IPv6 one in
// brackets, at most 16 of them, none twice); throws StoreError with one line
// naming the first that is wrong.
std::vector<RedisAddress> parseSentinelList(std::string_view text);
// Whether `name` can be the primary's name in Sentinel: 1 to 64 of
// A-Z a-z 0-9 . _ -
bool validMasterName(std::string_view name);

class SentinelWatch : public PrimaryAddress {
public:
    // Asks the sentinels until one names the primary (throws StoreError when
    // none has within `options.retryFor`), then listens for promotions.
    // `log` is given one line for each promotion seen.
    SentinelWatch(std::vector<RedisAddress> sentinels, std::string master, RedisOptions options = {},
                  std::function<void(const std::string&)> log = {});
    ~SentinelWatch() override;
    SentinelWatch(const SentinelWatch&) = delete;
    SentinelWatch& operator=(const SentinelWatch&) = delete;

    RedisAddress current() const override;
    RedisAddress after(const RedisAddress& failed) override;
    // The primary's name in Sentinel, for messages.
    const std::string& master() const { return master_; }
    // How many times the primary has moved since the watch began.
    int moves() const { return moves_.load(); }

private:
    // The primary as the first sentinel that answers names it.
    std::optional<RedisAddress> ask();
    void move(const RedisAddress& to, const char* how);
    void listen();

    const std::vector<RedisAddress> sentinels_;
    const std::string master_;
    const RedisOptions options_;
    const std::function<void(const std::string&)> log_;

    mutable std::mutex mutex_;  // primary_, asked_, listening_, stopping_
    RedisAddress primary_;
    std::chrono::steady_clock::time_point asked_{};
    std::mutex askMutex_;       // one round of questions at a time
    std::atomic<int> moves_{0};

    std::condition_variable wake_;
    int listening_ = -1;        // the listener's socket, for the stop to shut
    bool stopping_ = false;
    std::thread listener_;
};

}  // namespace vorx::store
