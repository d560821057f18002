// The server's command line from fuzzed arguments (split at zero bytes):
// options in their ranges (an export of a room only with all it needs),
// or one kind of refusal with a one-line message. A node address for the
// other nodes must be one the relay can dial; the store is named once; the
// upkeep's durations in their ranges.
// The parser opens no files and binds nothing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "fuzz_arguments.h"
#include "server/relay.h"
#include "server/server_options.h"
#include "server/store/room_log.h"

using namespace vorx::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = fuzzedArguments(data, size);
    try {
        ServerOptions o = parseServerCommandLine(args, "/data", "/web");
        if (o.threads < 1 || o.threads > 64) __builtin_trap();
        if (o.roomsPerAddress < 1 || o.connectionsPerAddress < 1) __builtin_trap();
        if (o.address.empty() || o.dataDir.empty()) __builtin_trap();
        // An export is taken only whole: a store, a code that names no
        // other key of it, and a file.
        if (!o.exportRoom.empty() &&
            (!o.deployment.sharedStore() || !vorx::store::validRoomCode(o.exportRoom) || o.exportFile.empty()))
            __builtin_trap();
        if (o.exportRoom.empty() && (o.force || !o.exportFile.empty())) __builtin_trap();
        // The upkeep's values in their ranges.
        if (o.upkeep.unloadAfter.count() < 0 || o.upkeep.unloadAfter > std::chrono::hours(24 * 7) ||
            o.upkeep.keepDays < 0 || o.upkeep.keepDays > 100000 || o.upkeep.roomsInMemory < 1)
            __builtin_trap();
        // A node address is one another node can dial, given with a store;
        // a node listening on a wildcard is never left without one.
        if (!o.deployment.nodeUrl.empty()) {
            const std::string& u = o.deployment.nodeUrl;
            if (!o.deployment.sharedStore() || u.back() != '/' || !vorx::server::Relay::targetOf(u)) __builtin_trap();
        }
        // The store is named one way; Sentinel's list goes with a primary's
        // name, and a wait for a replica with a store.
        if (o.deployment.redis && !o.deployment.sentinels.empty()) __builtin_trap();
        if (o.deployment.sentinels.empty() != o.deployment.redisMaster.empty()) __builtin_trap();
        if (o.deployment.redisWait && (!o.deployment.sharedStore() || o.deployment.redisWait->count() > 60000)) __builtin_trap();
        boost::system::error_code bad;
        const bool wildcard = boost::asio::ip::make_address(o.address, bad).is_unspecified() && !bad;
        if (o.deployment.sharedStore() && o.deployment.nodeUrl.empty() && wildcard) __builtin_trap();
    } catch (const ServerUsageError& e) {
        std::string m = e.what();
        if (m.empty() || m.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
