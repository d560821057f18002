#pragma once
// The command line of the room server:
//   vorx-server [--listen ADDR:PORT] [--data DIR] [--sync every-key|interval] [--web DIR] [--threads N]
//               [--rooms-per-address N] [--connections-per-address N]
//               [--redis redis://HOST:PORT [--node-name NAME] [--node-url URL]]
//               [--public-url URL] [--tls-cert FILE --tls-key FILE]
//               [--unload-after SECONDS] [--keep-days N] [--rooms-in-memory N]
//               [--metrics loopback|any|off]
//   vorx-server --redis redis://HOST:PORT --export-room CODE --out FILE [--force]
//   vorx-server --help | --version

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/store/room_store.h"
#include "server/deployment_options.h"
#include "server/upkeep_options.h"

namespace vorx::server {

// A bad argument; the message is one line.
struct ServerUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ServerOptions {
    bool help = false, version = false;
    std::string address = "127.0.0.1";  // a numeric IPv4 or IPv6 address
    std::uint16_t port = 8080;          // 0: any free port
    std::string dataDir;                // where the room files live
    SyncMode sync = SyncMode::EveryKey;  // when the room files' writes reach the disk
    std::string webDir;                 // the page's files; empty: no page, only the room list
    int threads = 4;
    std::size_t roomsPerAddress = 30;        // rooms one address may make in an hour
    std::size_t connectionsPerAddress = 32;  // connections one address may hold at once
    DeploymentOptions deployment;            // a shared store, the node, links, TLS (deployment_options.h)
    UpkeepOptions upkeep;                    // rooms in memory and on disk, metrics (upkeep_options.h)
    // Instead of serving: write this room of the shared store out as a
    // replay file (room_export.h). Empty: serve.
    std::string exportRoom, exportFile;
    bool force = false;  // the export may replace an existing file
};

// Splits "ADDR:PORT" ("[::1]:PORT" for IPv6); throws ServerUsageError.
void parseListen(const std::string& text, std::string& address, std::uint16_t& port);

// The default data folder: $XDG_DATA_HOME/vorx/rooms, else
// $HOME/.local/share/vorx/rooms, else ./vorx-rooms. The environment is
// passed in so that tests and the fuzzer need not change the process's.
std::string defaultDataDir(const char* xdgDataHome, const char* home);

// Reads the arguments (without the program name); opens no files.
ServerOptions parseServerCommandLine(const std::vector<std::string>& args, const std::string& defaultData,
                                     const std::string& defaultWeb);

std::string serverUsage();

}  // namespace vorx::server
