// vorx-server: the rooms for playing VORX together from different machines,
// and the page they play in. `vorx-server --help` tells how to use it.

#include <signal.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

#include "host/common/input_error.h"
#include "host/common/version.h"
#include "server/file_room_store.h"
#include "server/server.h"
#include "server/server_log.h"
#include "server/shared_store_node.h"
#include "server/store/room_export.h"
#include "server/store/sentinel.h"

#ifndef VORX_DEFAULT_WEB_DIR
// A build that defines this itself keeps its own value, which main hands to the command line
// parser as the last argument.
#define VORX_DEFAULT_WEB_DIR ""
#endif

int main(int argc, char** argv) {
    using namespace vorx::server;
    // A file grown past the size the host allows (ulimit -f) fails its
    // write, which the room store cuts back and says; the signal's default
    // would end every room.
    ::signal(SIGXFSZ, SIG_IGN);
    // A write to a peer that has gone (Redis restarted under the store's
    // connection, which writes with write(2)) is an error to handle, not a
    // signal that ends the node.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    ServerOptions options;
    try {
        options = parseServerCommandLine(args, defaultDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")),
                                         VORX_DEFAULT_WEB_DIR);
    } catch (const ServerUsageError& e) {
        std::cerr << "vorx-server: " << e.what() << "\n";
        return 2;
    }
    if (options.help) {
        std::cout << serverUsage();
        return 0;
    }
    if (options.version) {
        std::cout << "vorx-server " << vorx::kVersion << "\n" << vorx::kCopyrightNotice << "\n";
        return 0;
    }
    // The store's address: the one given, or the primary Sentinel names,
    // whose moves every connection of the server then follows.
    auto storeAddress = [&options](std::shared_ptr<vorx::store::PrimaryAddress>& primary) {
        if (options.deployment.redis) return *options.deployment.redis;
        auto watch = std::make_shared<vorx::store::SentinelWatch>(
            options.deployment.sentinels, options.deployment.redisMaster, vorx::store::RedisOptions{}, logLine);
        primary = watch;
        return watch->current();
    };
    if (!options.exportRoom.empty()) {
        try {
            std::shared_ptr<vorx::store::PrimaryAddress> primary;
            const vorx::store::RedisAddress address = storeAddress(primary);
            const std::size_t keys =
                vorx::store::exportRoom(address, options.exportRoom, "--out", options.exportFile, options.force);
            std::cout << "room " << options.exportRoom << ": " << keys << " keys written to " << options.exportFile
                      << "\n";
            return 0;
        } catch (const vorx::InputError& e) {
            std::cerr << "vorx-server: " << e.what() << "\n";
            return 2;
        } catch (const std::exception& e) {
            std::cerr << "vorx-server: " << e.what() << "\n";
            return 1;
        }
    }
    // A fixed threshold: every block of 256 KiB or more (a long room's
    // welcome) is mapped for itself and goes back to the system when it is
    // freed, rather than staying in the heap the way glibc's sliding
    // threshold would keep it after the first.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    try {
        Limits limits;
        limits.roomsPerAddress = options.roomsPerAddress;
        limits.connectionsPerAddress = options.connectionsPerAddress;
        limits.rooms = options.upkeep.roomsInMemory;
        if (options.deployment.sharedStore()) {
            // One node of several on a shared store: the rooms live there.
            std::string node = options.deployment.nodeName;
            if (node.empty()) {
                char host[256] = {};
                gethostname(host, sizeof host - 1);
                node = defaultNodeName(host, options.port);
            }
            std::shared_ptr<vorx::store::PrimaryAddress> primary;
            const vorx::store::RedisAddress address = storeAddress(primary);
            // Said at once when the store is not up yet: a node that waits
            // says what for.
            vorx::store::waitForStore(address, std::chrono::seconds(30), logLine);
            vorx::store::RedisRoomStoreOptions rooms{node, std::chrono::milliseconds(3000)};
            rooms.replicaWait = options.deployment.replicaWait();
            SharedStoreNode shared(address, rooms, primary);
            Server server(options, limits, shared.store());
            server.setNodeGroup(&shared);
            std::cout << "listening on " << server.url() << std::endl;
            std::string where = "the shared store at " + address.url();
            if (primary) where += " (the primary " + options.deployment.redisMaster + " of Sentinel)";
            if (rooms.replicaWait.count() > 0)
                where += ", each key confirmed by a replica within " + std::to_string(rooms.replicaWait.count()) + " ms";
            logLine("node " + node + " on " + where);
            // The address the other nodes relay clients to.
            shared.start(server, options.deployment.nodeUrl.empty() ? server.url() : options.deployment.nodeUrl);
            server.run(options.threads);
            shared.stop();
            logLine("stopped");
            return 0;
        }
        FileRoomStore store(options.dataDir, options.sync);
        Server server(options, limits, store);
        std::cout << "listening on " << server.url() << std::endl;
        server.run(options.threads);
        // The keys still being written are finished while their rooms are.
        store.stop();
        logLine("stopped");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vorx-server: " << e.what() << "\n";
        return 1;
    }
}
