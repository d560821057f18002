#pragma once
// One connection to the shared store, on Debian's hiredis. Commands are
// sent as argument lists (never formatted into a command line, so no value
// can change what a command means) and their replies copied out, so that a
// caller holds no pointer into the library.
//
// A store that goes away (restarted, or a network hiccup) is not a failure
// at once: a command that meets a lost connection reconnects and is sent
// again, with a growing pause, until `retryFor` has passed; only then does
// it throw StoreError. That is shorter than a room's lease: a node whose
// store is gone for longer tells its clients to connect again rather than
// hold their keys while another node may take the room. Every command the server sends is safe to send twice
// (see room_log.h and room_directory.h for how each one is made so).
//
// A connection given a PrimaryAddress follows the store's primary when it
// moves to another machine (sentinel.h): before each command it checks
// that it is still on the primary the source names, and a lost connection
// or a READONLY reply (a primary demoted to a replica refuses writes) makes
// it ask the source again and send the command there.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/store/redis_address.h"

struct redisContext;

namespace vorx::store {

struct RedisReply {
    enum class Type { Nil, Status, Error, Integer, String, Array };
    Type type = Type::Nil;
    std::string text;  // the string, the status or the error
    long long integer = 0;
    std::vector<RedisReply> elements;

    bool isNil() const { return type == Type::Nil; }
    bool isError() const { return type == Type::Error; }
};

// Where the store's primary is now, for connections that follow it.
class PrimaryAddress {
public:
    virtual ~PrimaryAddress() = default;
    virtual RedisAddress current() const = 0;
    // The primary once `failed` (lost, or no longer the primary) did not
    // do: a newer address when one is known, else what asking again gives.
    virtual RedisAddress after(const RedisAddress& failed) = 0;
};

struct RedisOptions {
    std::chrono::milliseconds connectTimeout{1000};
    std::chrono::milliseconds commandTimeout{2000};
    // How long a command keeps trying while the store is unreachable.
    std::chrono::milliseconds retryFor{2000};
};

using RedisCommand = std::vector<std::string>;

class RedisConnection {
public:
    // Connects at once; throws StoreError when the store cannot be reached
    // within `retryFor`.
    // With `primary`, the connection follows it (`address` is where it
    // starts); without, it keeps to `address`.
    explicit RedisConnection(RedisAddress address, RedisOptions options = {},
                             std::shared_ptr<PrimaryAddress> primary = nullptr);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Sends one command and returns its reply (an error reply is returned,
    // not thrown: what it means is the caller's to say).
    RedisReply command(const RedisCommand& args);
    // Sends several commands in one write and reads their replies in order.
    std::vector<RedisReply> pipeline(const std::vector<RedisCommand>& commands);

    // The address it is connected to (or tries next).
    const RedisAddress& address() const { return address_; }
    const RedisOptions& options() const { return options_; }
    const std::shared_ptr<PrimaryAddress>& primary() const { return primary_; }
    // How many times the connection was made again after it was lost.
    int reconnects() const { return reconnects_; }

private:
    void connect();
    bool tryPipeline(const std::vector<RedisCommand>& commands, std::vector<RedisReply>& replies);

    RedisAddress address_;
    RedisOptions options_;
    std::shared_ptr<PrimaryAddress> primary_;
    struct ContextFree {
        void operator()(redisContext* c) const;
    };
    std::unique_ptr<redisContext, ContextFree> context_;
    int reconnects_ = 0;
};

// Waits, at most `limit`, until a Redis server answers at `address`: says
// "waiting for the store at URL: not reachable yet" through `say` at once
// when it does not, and throws StoreError when the time is up, or at once
// when what answers there is not a Redis server.
void waitForStore(const RedisAddress& address, std::chrono::milliseconds limit,
                  const std::function<void(const std::string&)>& say);

// The reply's text when it is a string or a status; throws StoreError
// naming `what` otherwise (an error reply gives its message).
std::string expectText(const RedisReply& reply, const std::string& what);
long long expectInteger(const RedisReply& reply, const std::string& what);

}  // namespace vorx::store
