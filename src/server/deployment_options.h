#pragma once
// How the server is deployed: where its rooms are kept when several servers
// share them, its name and address among those servers, the address its
// room links start with, and its TLS (on one server or many):
//   --redis redis://HOST:PORT  keep the rooms in a shared store instead of
//                              the data folder (several nodes, one store)
//   --redis-sentinel HOST:PORT[,HOST:PORT...] --redis-master NAME
//                              the same, the store being the primary that
//                              these sentinels name NAME, followed when
//                              they promote a replica (store/sentinel.h)
//   --redis-wait-ms T          a key is echoed only once a replica has
//                              confirmed it, waiting at most T ms; 0: no
//                              wait (default: 1000 with --redis-sentinel,
//                              0 with --redis, a Redis that may have no
//                              replica)
//   --node-name NAME           this node's name in the store (default: the
//                              machine's name and the port)
//   --public-url URL           the address room links start with (a load
//                              balancer's); default: the address the client used
//   --node-url URL             the address the other nodes reach this one
//                              at (they relay clients to it); default: the
//                              address it listens on, which must then be no
//                              wildcard (0.0.0.0, [::])
//   --tls-cert FILE --tls-key FILE   serve https and wss instead of http and ws
// Read by the server's command line (server_options.h), one option at a time.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/common/argument_walk.h"
#include "server/store/redis_address.h"

namespace vorx::server {

// How long a key waits for a replica by default, when Sentinel keeps one:
// a replica that is up confirms within a round trip of the network
// (a fraction of a millisecond on one site), so the wait is reached only
// when none is; a second is long enough that a replica catching up after a
// burst is not taken for a lost one, and short enough that the players
// learn within it that a key could not be kept, well before their own
// clients give up on the line.
inline constexpr std::chrono::milliseconds kDefaultReplicaWait{1000};

struct DeploymentOptions {
    std::optional<store::RedisAddress> redis;
    std::vector<store::RedisAddress> sentinels;  // empty: no Sentinel
    std::string redisMaster;                      // the primary's name in Sentinel
    std::optional<std::chrono::milliseconds> redisWait;

    // Whether the rooms live in a shared store (either way of naming it).
    bool sharedStore() const { return redis || !sentinels.empty(); }
    // How long a key waits for a replica; zero: not at all.
    std::chrono::milliseconds replicaWait() const {
        return redisWait ? *redisWait : sentinels.empty() ? std::chrono::milliseconds(0) : kDefaultReplicaWait;
    }
    std::string nodeName;   // empty: made from the machine's name and the port
    std::string publicUrl;  // empty: links from the Host the client asked; else ends in "/"
    std::string nodeUrl;    // empty: the listening address; else "SCHEME://HOST:PORT/"
    std::string tlsCertificate, tlsKey;
};

// The option names it reads, each with a value.
inline constexpr const char* kDeploymentOptionNames[] = {
    "--redis",     "--redis-sentinel", "--redis-master", "--redis-wait-ms", "--node-name",
    "--public-url", "--node-url",      "--tls-cert",     "--tls-key"};

// Takes the option when it is one of these (true), checking its value;
// throws ServerUsageError for a bad value.
bool readDeploymentOption(const OptionValue& v, DeploymentOptions& o);
// What must hold once every option is read (both TLS files or neither,
// one way to the store and Sentinel's two options together, a node name,
// a node address and a wait for a replica only with a store, a node address the
// others can reach when the server listens on `listenAddress`, the
// numeric address of --listen); throws ServerUsageError.
void checkDeploymentOptions(const DeploymentOptions& o, const std::string& listenAddress);

// The node name when none is given: "HOST-PORT" from the machine's name,
// with what a node name cannot hold left out.
std::string defaultNodeName(const std::string& hostName, unsigned port);

}  // namespace vorx::server
