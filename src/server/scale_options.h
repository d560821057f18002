#pragma once
// The server's options for running on several machines and behind TLS:
//   --redis redis://HOST:PORT  keep the rooms in a shared store instead of
//                              the data folder (several nodes, one store)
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

#include <optional>
#include <string>

#include "host/common/argument_walk.h"
#include "server/store/redis_address.h"

namespace vorx::server {

struct ScaleOptions {
    std::optional<store::RedisAddress> redis;
    std::string nodeName;   // empty: made from the machine's name and the port
    std::string publicUrl;  // empty: links from the Host the client asked; else ends in "/"
    std::string nodeUrl;    // empty: the listening address; else "SCHEME://HOST:PORT/"
    std::string tlsCertificate, tlsKey;
};

// The option names it reads, each with a value.
inline constexpr const char* kScaleOptionNames[] = {"--redis",    "--node-name", "--public-url",
                                                    "--node-url", "--tls-cert",  "--tls-key"};

// Takes the option when it is one of these (true), checking its value;
// throws ServerUsageError for a bad value.
bool readScaleOption(const OptionValue& v, ScaleOptions& o);
// What must hold once every option is read (both TLS files or neither, a
// node name and a node address only with a store, a node address the
// others can reach when the server listens on `listenAddress`, the
// numeric address of --listen); throws ServerUsageError.
void checkScaleOptions(const ScaleOptions& o, const std::string& listenAddress);

// The node name when none is given: "HOST-PORT" from the machine's name,
// with what a node name cannot hold left out.
std::string defaultNodeName(const std::string& hostName, unsigned port);

}  // namespace vorx::server
