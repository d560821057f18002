// vorx-server: the rooms for playing VORX together from different machines,
// and the page they play in. `vorx-server --help` tells how to use it.

#include <signal.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "host/common/input_error.h"
#include "host/common/version.h"
#include "server/file_room_store.h"
#include "server/server.h"
#include "server/shared_store_node.h"
#include "server/store/room_export.h"

#ifndef VORX_DEFAULT_WEB_DIR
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
    if (!options.exportRoom.empty()) {
        try {
            const std::size_t keys = vorx::store::exportRoom(*options.scale.redis, options.exportRoom, "--out",
                                                             options.exportFile, options.force);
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
        if (options.scale.redis) {
            // One node of several on a shared store: the rooms live there.
            std::string node = options.scale.nodeName;
            if (node.empty()) {
                char host[256] = {};
                gethostname(host, sizeof host - 1);
                node = defaultNodeName(host, options.port);
            }
            // Said at once when the store is not up yet: a node that waits
            // says what for.
            vorx::store::waitForStore(*options.scale.redis, std::chrono::seconds(30), logLine);
            SharedStoreNode shared(*options.scale.redis, {node, std::chrono::milliseconds(3000)});
            Server server(options, limits, shared.store());
            server.setTakeover(&shared);
            std::cout << "listening on " << server.url() << std::endl;
            logLine("node " + node + " on the shared store at " + options.scale.redis->url());
            // The address the other nodes relay clients to.
            shared.start(server, options.scale.nodeUrl.empty() ? server.url() : options.scale.nodeUrl);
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
