/*
 * Turns the command line into a ServerOptions, and holds the help text. Each option is offered
 * first to the deployment and upkeep readers, then to the chain in parseServerCommandLine, which
 * checks the form of its value at once. Rules between options wait until the walk has ended, so
 * their order on the command line does not matter. Whatever is refused here is thrown as a
 * ServerUsageError, and no ServerOptions is returned.
 */
#include "server/server_options.h"

#include <charconv>
#include <iterator>
#include <set>

#include "host/common/argument_walk.h"
#include "host/common/input_quote.h"
#include "server/store/room_log.h"

namespace vorx::server {

namespace {

// Accepts exactly four decimal parts from 0 to 255, so a host name such as localhost is refused.
bool isIPv4(const std::string& s) {
    int parts = 0;
    std::size_t i = 0;
    // The bound includes s.size() so that an ending dot is seen: in "1.2.3." the last round starts
    // at 6, finds an empty part and refuses it. After a proper last part i is size + 1 and the
    // loop ends.
    while (i <= s.size()) {
        std::size_t dot = s.find('.', i);
        if (dot == std::string::npos) dot = s.size();
        std::string_view part(s.data() + i, dot - i);
        // Three digits at most also means the number below is at most 999 and cannot overflow,
        // which is why the result of from_chars goes unchecked.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        // Some address parsers read a leading zero as octal, so "010" could mean 8 or 10; a lone
        // "0" passes.
        if (part.size() > 1 && part.front() == '0') return false;
        int v = 0;
        std::from_chars(part.data(), part.data() + part.size(), v);
        if (v > 255) return false;
        ++parts;
        i = dot + 1;
    }
    return parts == 4;
}

// The lengths run from "::" (2) to eight groups of four digits with seven colons (32 + 7 = 39).
bool isIPv6(const std::string& s) {
    // Hex groups and colons, at most one "::"; the network library checks
    // the rest when it binds, and reports it as a refusal of its own.
    if (s.size() < 2 || s.size() > 39) return false;
    if (s.find_first_not_of("0123456789abcdefABCDEF:") != std::string::npos) return false;
    std::size_t gap = s.find("::");
    // The second search starts one character after the first match, so overlapping pairs count
    // too: ":::" is refused like "1::2::3". With no "::" a single colon is enough here, so "1:2"
    // passes this test.
    return gap == std::string::npos ? s.find(':') != std::string::npos : s.find("::", gap + 1) == std::string::npos;
}

// Both limits are inclusive. The parse must use up the whole text, so "12x", "+5", " 5" and "-1"
// are refused, and a number too large for size_t is reported through ec with the same message.
std::size_t wholeNumber(const std::string& option, const std::string& text, std::size_t lowest, std::size_t highest) {
    std::size_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || v < lowest || v > highest)
        throw ServerUsageError(option + " needs a whole number from " + std::to_string(lowest) + " to " +
                               std::to_string(highest) + ", not " + quoteInput(text));
    return v;
}

// An export reads one room and serves nothing: it needs the store and a
// file, and takes none of the options of a serving server.
void checkExportOptions(const ArgumentWalk<ServerUsageError>& walk, const ServerOptions& o) {
    // Without an export, the options that belong to it are refused instead of being silently
    // ignored.
    if (o.exportRoom.empty()) {
        if (walk.given("--out")) throw ServerUsageError("--out names the file of --export-room: give --export-room too");
        if (o.force) throw ServerUsageError("--force only applies to --export-room");
        return;
    }
    if (!o.deployment.sharedStore())
        throw ServerUsageError("--export-room reads the room from a shared store: give --redis too");
    if (o.exportFile.empty()) throw ServerUsageError("--export-room needs --out FILE, the replay file to write");
    // The walk is asked which options were given because the values cannot tell: --threads 4 looks
    // just like the default. The options that choose the shared store are left out, as an export
    // needs them. A new option for serving has to be added here by hand, or an export would accept
    // it without a word.
    for (const char* serving : {"--listen", "--data", "--sync", "--web", "--threads", "--rooms-per-address",
                                "--connections-per-address", "--node-name", "--public-url", "--node-url", "--tls-cert",
                                "--tls-key", "--redis-wait-ms", "--unload-after", "--keep-days", "--rooms-in-memory",
                                "--metrics"})
        if (walk.given(serving))
            throw ServerUsageError(std::string("--export-room serves nothing: no ") + serving);
}

}  // namespace

// Both outputs are written only after every check has passed, so a throw leaves the caller's
// address and port as they were.
void parseListen(const std::string& text, std::string& address, std::uint16_t& port) {
    std::string host, digits;
    if (!text.empty() && text.front() == '[') {
        // The brackets separate the address's own colons from the one before the port. In
        // "[::1]:8080" close is 4, the host is the 3 characters from 1, and the digits start at 6.
        std::size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            throw ServerUsageError("--listen needs ADDR:PORT ([ADDR]:PORT for IPv6), not " + quoteInput(text));
        host = text.substr(1, close - 1);
        digits = text.substr(close + 2);
        if (!isIPv6(host)) throw ServerUsageError("--listen: " + quoteInput(host) + " is not an IPv6 address");
    } else {
        // An IPv6 address without brackets also lands here: "::1:8080" splits at its last colon
        // into "::1" and "8080", and the IPv4 test then refuses the host.
        std::size_t colon = text.rfind(':');
        if (colon == std::string::npos)
            throw ServerUsageError("--listen needs ADDR:PORT ([ADDR]:PORT for IPv6), not " + quoteInput(text));
        host = text.substr(0, colon);
        digits = text.substr(colon + 1);
        if (!isIPv4(host))
            throw ServerUsageError("--listen: " + quoteInput(host) + " is not a numeric IPv4 address (such as 127.0.0.1)");
    }
    unsigned v = 0;
    // Parsed into a type wider than the port, so that 65536 is seen and refused; cast straight to
    // 16 bits it would wrap to 0, which means any free port.
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (digits.empty() || ec != std::errc{} || ptr != digits.data() + digits.size() || v > 65535)
        throw ServerUsageError("--listen: the port must be a whole number from 0 to 65535, not " + quoteInput(digits));
    address = host;
    port = static_cast<std::uint16_t>(v);
}

// Only builds the path and touches no folder. Null and empty variables are treated alike, and each
// falls through to the next choice.
std::string defaultDataDir(const char* xdgDataHome, const char* home) {
    // The XDG rule: a relative XDG_DATA_HOME is invalid and is ignored.
    if (xdgDataHome && *xdgDataHome == '/') return std::string(xdgDataHome) + "/vorx/rooms";
    if (home && *home) return std::string(home) + "/.local/share/vorx/rooms";
    // A relative path, so it depends on the folder the server is started in.
    return "vorx-rooms";
}

// The defaults for the two folders come from the caller; the other defaults are the member
// initializers of ServerOptions.
ServerOptions parseServerCommandLine(const std::vector<std::string>& args, const std::string& defaultData,
                                     const std::string& defaultWeb) {
    ServerOptions o;
    // Set before the walk so that --data and --web overwrite them. These defaults are not checked,
    // so an empty web folder can come from the caller although --web itself refuses an empty
    // value.
    o.dataDir = defaultData;
    o.webDir = defaultWeb;
    // The names the walk is to know. A name added here also needs its own branch below, because
    // the last branch treats whatever is left as a folder and would store its value as the web
    // folder.
    std::set<std::string> names = {"--listen", "--data", "--sync", "--web", "--threads", "--rooms-per-address",
                                   "--connections-per-address", "--export-room", "--out"};
    names.insert(std::begin(kDeploymentOptionNames), std::end(kDeploymentOptionNames));
    names.insert(std::begin(kUpkeepOptionNames), std::end(kUpkeepOptionNames));
    // --force is passed apart from the other names because it takes no value.
    ArgumentWalk<ServerUsageError> walk(args, names, {"--force"});
    while (std::optional<OptionValue> v = walk.next()) {
        // The body is empty on purpose: a reader that returns true has dealt with the option. The
        // upkeep reader is asked only when the deployment reader returns false.
        if (readDeploymentOption(*v, o.deployment) || readUpkeepOption(*v, o.upkeep)) {
        } else if (v->option == "--listen") {
            parseListen(v->value, o.address, o.port);
        } else if (v->option == "--sync") {
            if (v->value != "every-key" && v->value != "interval")
                throw ServerUsageError("--sync is every-key or interval, not " + quoteInput(v->value));
            // Only two values get past the check above, so anything but every-key is interval
            // here.
            o.sync = v->value == "every-key" ? SyncMode::EveryKey : SyncMode::Interval;
        } else if (v->option == "--threads") {
            // The upper limit of 64 also makes the cast to int lossless.
            o.threads = static_cast<int>(wholeNumber(v->option, v->value, 1, 64));
        } else if (v->option == "--rooms-per-address") {
            // The lowest value is 1, so 0 is an error and not a way to lift the limit.
            o.roomsPerAddress = wholeNumber(v->option, v->value, 1, 1000000);
        } else if (v->option == "--connections-per-address") {
            o.connectionsPerAddress = wholeNumber(v->option, v->value, 1, 1000000);
        } else if (v->option == "--export-room") {
            // The code names a key of the store: only a code a room can have.
            if (!store::validRoomCode(v->value))
                throw ServerUsageError("--export-room needs a room's code (1 to 64 of a-z 0-9), not " +
                                       quoteInput(v->value));
            o.exportRoom = v->value;
        } else if (v->option == "--out") {
            // Refused here because checkExportOptions takes an empty exportFile to mean that --out
            // was not given, and would complain of the wrong thing.
            if (v->value.empty()) throw ServerUsageError("--out needs a file");
            o.exportFile = v->value;
        } else if (v->option == "--force") {
            o.force = true;
        } else {
            // Only --data and --web are left at this point, and both must name something.
            if (v->value.empty()) throw ServerUsageError(v->option + " needs a folder");
            (v->option == "--data" ? o.dataDir : o.webDir) = v->value;
        }
    }
    // Runs after the walk because it needs the final address: --listen may come after the
    // deployment options on the command line. A deployment error is therefore reported before an
    // export error.
    checkDeploymentOptions(o.deployment, o.address);
    checkExportOptions(walk, o);
    // Reached only when the checks above have passed.
    o.help = walk.help();
    o.version = walk.version();
    return o;
}

// One raw string, so line breaks and spaces appear just as typed. The defaults and ranges in it
// are written by hand, not taken from ServerOptions or the parser: a changed default, such as 4
// threads or 30 rooms an hour, must be changed here too. The header's comment repeats much of the
// synopsis. A closing parenthesis directly followed by a double quote would end the string early.
std::string serverUsage() {
    return R"(Usage: vorx-server [--listen ADDR:PORT] [--data DIR] [--sync every-key|interval]
                   [--web DIR] [--threads N]
                   [--rooms-per-address N] [--connections-per-address N]
                   [--redis redis://HOST:PORT [--node-name NAME] [--node-url URL]]
                   [--redis-sentinel HOST:PORT[,HOST:PORT...] --redis-master NAME]
                   [--redis-wait-ms T] [--public-url URL] [--tls-cert FILE --tls-key FILE]
                   [--unload-after SECONDS] [--keep-days N] [--rooms-in-memory N]
                   [--metrics loopback|any|off]
       vorx-server --redis redis://HOST:PORT --export-room CODE --out FILE [--force]
       vorx-server --help | --version

Serves VORX rooms: the page and the list of public rooms over HTTP, and the
rooms' games over a WebSocket at /ws, on one port. The server plays every
room's game itself, accepts each key only from the seat the game waits for,
and keeps each room as a replay file in the data folder, so a restarted
server brings every room back.

  --listen ADDR:PORT  the numeric address and port to listen on (default
                      127.0.0.1:8080; port 0 picks a free one; [ADDR]:PORT
                      for IPv6). 0.0.0.0 opens it to every network the
                      machine is on.
  --data DIR          the room files (default $XDG_DATA_HOME/vorx/rooms,
                      else ~/.local/share/vorx/rooms)
  --sync every-key    each key is on the disk (fdatasync) before it is sent
                      to the players: a power cut loses no key (default)
  --sync interval     the room files are synced once a second: far cheaper
                      on a slow disk; a power cut may lose the last second
                      of keys (a killed server still loses none)
  --web DIR           the page's files (index.html, vorx.js, vorx.wasm);
                      only regular files inside DIR are served, each
                      NAME.gz beside one sent packed to browsers that
                      take gzip
  --threads N         threads serving the connections (default 4)
  --rooms-per-address N        rooms one address may make in an hour
                               (default 30)
  --connections-per-address N  connections one address may hold at once
                               (default 32)
  --redis redis://HOST:PORT    keep the rooms in this Redis instead of the
                      data folder: several servers on one Redis share the
                      rooms, each room served by one of them, taken over by
                      another within seconds when that one stops
  --redis-sentinel HOST:PORT[,HOST:PORT...] --redis-master NAME
                      the same, in the Redis these sentinels name NAME (port
                      26379 when none is given): when Sentinel promotes a
                      replica, every server moves to it
  --redis-wait-ms T   echo a key only once a replica of the Redis has it,
                      waiting for one at most T milliseconds (0 to 60000;
                      0: do not wait; default 1000 with --redis-sentinel,
                      0 with --redis); a key no replica confirmed in time is
                      not kept, and its players are asked to connect again
  --node-name NAME    this server's name in Redis (default: the machine's
                      name and the port); unique among the servers
  --node-url URL      the address the other servers reach this one at,
                      http:// or https://, a host and a port (default: the
                      address it listens on); needed with a --listen of
                      0.0.0.0 or [::], which they cannot reach
  --public-url URL    room links start with URL (the address of a load
                      balancer in front of the servers), not with the
                      address the client used
  --tls-cert FILE --tls-key FILE  serve https and wss (PEM certificate
                      chain and its private key) instead of http and ws;
                      relaying to another server over https trusts this
                      certificate and the system's authorities
  --unload-after SECONDS  a room no client is in leaves memory after this
                      long (default 600; 0: as soon as the last client
                      leaves) and comes back from its file on the next
                      join; a finished room leaves at once
  --keep-days N       remove the files of rooms nobody played or joined
                      for N days (default 0: keep them for ever)
  --rooms-in-memory N  at most N rooms in memory at once (default 30000;
                      each is about 80 KB); at it, rooms nobody is in
                      leave early, and new rooms wait only for rooms in use
  --metrics WHO       who may read GET /metrics (Prometheus text): loopback
                      (default: only clients on this machine), any, or off
  --export-room CODE --out FILE  serve nothing: write the room CODE of the
                      Redis of --redis (finished or still played) to FILE
                      as a replay file, which vorx-script --replay plays
  --force             with --export-room: replace an existing FILE
  -h, --help          show this text
  --version           show the version

The first line on standard output is "listening on http://ADDR:PORT/".
GET /health answers "ok, N rooms" (200) while the server takes rooms and
"stopping" (503) once it does not, for a load balancer to poll. GET
/metrics gives the server's counts in Prometheus's text format. Standard
error has one line per room event. SIGTERM or Ctrl+C tells every client that
the server is restarting and exits once the files are written.
)";
}

}  // namespace vorx::server
