// A lab of network namespaces for online play over long lines, before and
// after: a server in one namespace, the clients in another, the link
// between them through a vde hub and wirefilter (delay and jitter, both
// ways) and nftables in the clients' namespace (loss of what they send, or
// a cut). Run as root:
//   build/server_long_line_lab [BEFORE_BUILD_DIR] [--cut | --only-cut]
//                              [--page PAGE_DIR [--page-before PAGE_DIR] [--only-page]]
// (--only-page: the page's figures alone, its table or, with --only-cut,
// its cut)
// BEFORE_BUILD_DIR holds the vorx-script and vorx-server to compare with
// (a build of an older commit); the "after" ones are beside this program.
// For every round trip it prints, for each build:
//   echo_ms   a key's time from being sent to the server's echo, p50/p99,
//             from a client of the protocol in the clients' namespace (the
//             server is the same before and after: this is what a typist of
//             the old client waited for each key, and what the others wait
//             for each of the typist's keys now)
//   keys_s    keys a second one seat types that way (the first 400 keys of
//             a two-player match)
//   wait_s    the time a two-player match of 124 keys takes beyond the same
//             keys offline (seat 2 and seat 1 each a runner with its keys)
// With --page (a build-web/ folder; --page-before for the BEFORE build's),
// a second table, for the page: a headless Chromium in the clients'
// namespace (bench/lab_page.py) opens the page from the server and types
//   own_p50/p99  a key's time from its press to the first frame showing a
//                changed screen (the first 60 keys, one every 150 ms, in ms)
//   keys_s       keys a second one seat types, each as soon as the game has
//                taken the one before (the first 200 keys; the page's delays
//                take their real time, so offline is the row to compare with)
//   wait_s       the 124-key two-player match, the page typing seat 1's keys
//                and a runner seat 2's, beyond the same keys in the page
//                offline
// With --cut (or --only-cut, without the table), once more at 100 ms: the
// line cut for 75 s in the middle of a scripted run, and the time from the
// line's return to the room's next key (back_s); with --page, a page's line
// cut for 75 s too.
// The namespaces (vxl-s, vxl-c, vxl-l), their links and addresses
// (10.77.0.1 and .2, only inside them) are made at the start and removed at
// the end, and every process started here is ended by its id.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/common/key_notation.h"
#include "host/net/websocket_client.h"
#include "host/common/replay_file.h"
#include "seated_keys.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vorx::tools::SeatedKey;

const std::string kDir = "/tmp/vxl-lab";
const std::string kServer = "10.77.0.1";
constexpr int kPort = 8099;

int sh(const std::string& command) {
    int status = std::system((command + " >>" + kDir + "/lab.log 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shOut(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

std::string shellArg(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A process started in the background by its own pid (a new process
// group), ended by that id.
struct Background {
    pid_t pid = -1;
    explicit Background(const std::string& command) {
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Background() { stop(); }
    void stop() {
        if (pid <= 0) return;
        ::kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    // The exit status; -1 on a timeout (the process is then ended).
    int wait(std::chrono::seconds limit) {
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(5ms);
        }
        stop();
        return -1;
    }
};

class Lab {
public:
    Lab() {
        removeAll();
        ::mkdir(kDir.c_str(), 0700);
        const char* steps[] = {
            "ip netns add vxl-s", "ip netns add vxl-c", "ip netns add vxl-l",
            "ip link add s0 netns vxl-s type veth peer name s1 netns vxl-l",
            "ip link add c0 netns vxl-c type veth peer name c1 netns vxl-l",
            "ip -n vxl-s addr add 10.77.0.1/24 dev s0", "ip -n vxl-c addr add 10.77.0.2/24 dev c0",
            "ip -n vxl-s link set lo up", "ip -n vxl-c link set lo up", "ip -n vxl-s link set s0 up",
            "ip -n vxl-c link set c0 up", "ip -n vxl-l link add brS type bridge",
            "ip -n vxl-l link add brC type bridge", "ip -n vxl-l tuntap add tapA mode tap",
            "ip -n vxl-l tuntap add tapB mode tap", "ip -n vxl-l link set s1 master brS",
            "ip -n vxl-l link set tapB master brS", "ip -n vxl-l link set c1 master brC",
            "ip -n vxl-l link set tapA master brC"};
        for (const char* s : steps) ok_ = ok_ && sh(s) == 0;
        for (const char* l : {"s1", "c1", "tapA", "tapB", "brS", "brC"})
            ok_ = ok_ && sh(std::string("ip -n vxl-l link set ") + l + " up") == 0;
        if (!ok_) return;
        // The hub ends when its standard input does: it is kept open.
        hub_ = std::make_unique<Background>("sleep infinity | ip netns exec vxl-l vde_switch --hub --tap tapA --sock " +
                                            kDir + "/hub >>" + kDir + "/hub.log 2>&1");
        std::this_thread::sleep_for(500ms);
    }
    ~Lab() {
        filter_.reset();
        hub_.reset();
        removeAll();
    }
    bool ok() const { return ok_; }

    // The link's delay each way and its jitter, and the share of the
    // clients' packets lost.
    void shape(int oneWayMs, int jitterMs, int lossPercent) {
        filter_.reset();
        filter_ = std::make_unique<Background>("sleep infinity | ip netns exec vxl-l wirefilter -v " + kDir +
                                               "/hub:tap://tapB -d " + std::to_string(oneWayMs) + "+" +
                                               std::to_string(jitterMs) + " >>" + kDir + "/filter.log 2>&1");
        sh("ip netns exec vxl-c nft delete table inet vxl");
        if (lossPercent > 0) {
            sh("ip netns exec vxl-c nft add table inet vxl");
            sh("ip netns exec vxl-c nft add chain inet vxl out '{ type filter hook output priority 0; }'");
            sh("ip netns exec vxl-c nft add rule inet vxl out numgen random mod 100 '<' " + std::to_string(lossPercent) +
               " drop");
        }
        std::this_thread::sleep_for(500ms);
    }
    // Every packet of the clients dropped, both ways, or none.
    void cut(bool on) {
        if (!on) {
            sh("ip netns exec vxl-c nft delete table inet vxl");
            return;
        }
        sh("ip netns exec vxl-c nft add table inet vxl");
        sh("ip netns exec vxl-c nft add chain inet vxl out '{ type filter hook output priority 0; }'");
        sh("ip netns exec vxl-c nft add chain inet vxl in '{ type filter hook input priority 0; }'");
        sh("ip netns exec vxl-c nft add rule inet vxl out ip daddr 10.77.0.1 drop");
        sh("ip netns exec vxl-c nft add rule inet vxl in ip saddr 10.77.0.1 drop");
    }

private:
    static void removeAll() {
        for (const char* ns : {"vxl-s", "vxl-c", "vxl-l"})
            std::system((std::string("ip netns delete ") + ns + " 2>/dev/null").c_str());
    }
    bool ok_ = true;
    std::unique_ptr<Background> hub_, filter_;
};

// One build's server in the server's namespace, on a data folder of its own.
struct Server {
    std::unique_ptr<Background> process;
    std::string data;
    // `page`: the page it serves (none when empty).
    Server(const std::string& bin, const std::string& name, const std::string& page = "") : data(kDir + "/" + name) {
        sh("rm -rf " + data + " && mkdir -p " + data);
        process = std::make_unique<Background>("exec ip netns exec vxl-s " + bin + "/vorx-server --listen " + kServer +
                                               ":" + std::to_string(kPort) + " --data " + data + " --web " +
                                               (page.empty() ? data + "/no-page" : shellArg(page)) + " >" + data +
                                               "/out 2>" + data + "/log");
        for (int i = 0; i < 100 && shOut("cat " + data + "/out").find("listening") == std::string::npos; ++i)
            std::this_thread::sleep_for(50ms);
    }
    std::string url() const { return "http://" + kServer + ":" + std::to_string(kPort) + "/"; }
    std::size_t keys(const std::string& link) const {
        const std::string file = data + "/" + link.substr(link.find("room=") + 5, 16) + ".replay";
        try {
            return vorx::readReplayFile(file).keys.size();
        } catch (const std::exception&) {
            return 0;
        }
    }
};

std::string runner(const std::string& bin, const std::string& args) {
    return "ip netns exec vxl-c " + bin + "/vorx-script " + args;
}

std::string notation(const std::vector<SeatedKey>& keys, int seat = 0) {
    std::vector<std::string> k;
    for (const SeatedKey& s : keys)
        if (seat == 0 || s.seat == seat) k.push_back(s.key);
    return vorx::writeKeyNotation(k);
}

// A room whose creator typed nothing: its link and rejoin link.
std::pair<std::string, std::string> makeRoom(const std::string& bin, const Server& server, std::uint32_t seed) {
    std::string out = shOut(runner(bin, "--new-room " + server.url() + " --seed " + std::to_string(seed)) + " 2>/dev/null");
    std::istringstream lines(out);
    std::string link, rejoin;
    std::getline(lines, link);
    std::getline(lines, rejoin);
    return {link, rejoin};
}

struct Row {
    double echoP50 = 0, echoP99 = 0, keysPerSecond = 0, waitSeconds = 0;
};

// The keys of one seat typed by the creator alone, with the times at which
// the room's file had each of them: the echo is near the time it is kept.
Row measure(const std::string& bin, const std::vector<SeatedKey>& match, const std::string& name) {
    Row row;
    Server server(bin, name);
    const std::vector<SeatedKey> many(match.begin(), match.begin() + std::min<std::size_t>(400, match.size()));
    {
        auto [link, rejoin] = makeRoom(bin, server, 2026);
        const auto start = Clock::now();
        Background one(runner(bin, "--join " + shellArg(rejoin) + " --keys " + shellArg(notation(many)) + " >/dev/null 2>&1"));
        one.wait(600s);
        row.keysPerSecond = static_cast<double>(server.keys(link)) / seconds(Clock::now() - start);
    }
    {
        // The echo: a room made by a client of the protocol, which types
        // the match's keys one at a time, each once the last came back.
        std::vector<double> echoes;
        std::thread t([&] {
            int ns = ::open("/run/netns/vxl-c", O_RDONLY);
            if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) return;
            ::close(ns);
            try {
                vorx::WebSocketClient ws;
                ws.connect(kServer, kPort, 3000ms);
                ws.send(R"({"type":"create","v":1,"seed":2026})");
                for (std::size_t i = 0; i < 200 && i < match.size(); ++i) {
                    nlohmann::json k = {{"type", "key"}, {"key", vorx::writeKeyNotation({match[i].key})}, {"at", i}};
                    const auto start = Clock::now();
                    ws.send(k.dump());
                    bool back = false;
                    while (!back && Clock::now() - start < 10s) {
                        std::optional<std::string> m = ws.receive(1000ms);
                        if (!m) continue;
                        nlohmann::json j = nlohmann::json::parse(*m, nullptr, false);
                        back = j.is_object() && j.value("type", "") == "key" && j.value("n", 0u) == i + 1;
                        if (j.is_object() && j.value("type", "") == "refused") return;
                    }
                    if (!back) return;
                    echoes.push_back(seconds(Clock::now() - start) * 1000.0);
                }
            } catch (const std::exception&) {
            }
        });
        t.join();
        std::sort(echoes.begin(), echoes.end());
        if (!echoes.empty()) {
            row.echoP50 = echoes[echoes.size() / 2];
            row.echoP99 = echoes[std::min(echoes.size() - 1, echoes.size() * 99 / 100)];
        }
    }
    {
        const std::vector<SeatedKey> short_(match.begin(), match.begin() + std::min<std::size_t>(124, match.size()));
        auto [link, rejoin] = makeRoom(bin, server, 2026);
        Background two(runner(bin, "--join " + shellArg(link) + " --seat 2 --linger 30 --keys " + shellArg(notation(short_, 2)) +
                                       " >/dev/null 2>&1"));
        std::this_thread::sleep_for(1s);
        const auto start = Clock::now();
        Background one(runner(bin, "--join " + shellArg(rejoin) + " --linger 30 --keys " + shellArg(notation(short_, 1)) +
                                       " >/dev/null 2>&1"));
        // The match ends when the room has all its keys.
        while (server.keys(link) < short_.size() && Clock::now() - start < 300s) std::this_thread::sleep_for(2ms);
        const double online = seconds(Clock::now() - start);
        const auto offlineStart = Clock::now();
        sh(bin + "/vorx-script --seed 2026 --keys " + shellArg(notation(short_)));
        row.waitSeconds = online - seconds(Clock::now() - offlineStart);
    }
    return row;
}

// The page's figures (bench/lab_page.py, in the clients' namespace).
struct PageRow {
    double ownP50 = 0, ownP99 = 0, keysPerSecond = 0, waitSeconds = 0;
};

const std::string kMatchFile = kDir + "/match.json";

// The match's keys a browser can type: the soak's mix has control
// characters as keys, which no keyboard event gives the page.
std::vector<SeatedKey> typeable(const std::vector<SeatedKey>& match) {
    std::vector<SeatedKey> out;
    for (const SeatedKey& k : match) {
        const auto c = static_cast<unsigned char>(k.key.empty() ? 0 : k.key[0]);
        const bool named = c == 8 || c == 9 || c == 13 || c == 27;  // Backspace, Tab, Enter, Escape
        if (k.key.size() == 1 && !named && (c < 0x20 || c == 0x7F)) continue;
        out.push_back(k);
    }
    return out;
}

void writeMatch(const std::vector<SeatedKey>& match) {
    nlohmann::json keys = nlohmann::json::array();
    for (const SeatedKey& k : match) keys.push_back({k.seat, vorx::writeKeyNotation({k.key})});
    std::ofstream(kMatchFile) << keys.dump();
}

nlohmann::json pageRun(const std::string& url, const std::string& mode, int count, bool offline = false) {
    const std::string out = shOut("ip netns exec vxl-c /usr/bin/python3 -W ignore " VORX_SOURCE_DIR "/bench/lab_page.py --url " +
                                  shellArg(url) + " --keys " + kMatchFile + " --mode " + mode + " --count " +
                                  std::to_string(count) + (offline ? " --offline" : "") + " 2>>" + kDir + "/lab.log");
    nlohmann::json j = nlohmann::json::parse(out.substr(out.find('{') == std::string::npos ? 0 : out.find('{')), nullptr,
                                             false);
    return j.is_object() ? j : nlohmann::json::object();
}

// Offline, the page's time for the first `count` keys (network or not).
struct Offline {
    double keysPerSecond = 0, matchSeconds = 0;
};

Offline measurePageOffline(const std::string& bin, const std::string& page, const std::string& name) {
    Server server(bin, name, page);
    Offline o;
    const nlohmann::json fast = pageRun(server.url() + "?seed=2026", "fast", 200, true);
    if (fast.value("seconds", 0.0) > 0) o.keysPerSecond = fast.value("keys", 0) / fast.value("seconds", 1.0);
    o.matchSeconds = pageRun(server.url() + "?seed=2026", "fast", 124, true).value("seconds", 0.0);
    return o;
}

PageRow measurePage(const std::string& bin, const std::string& page, const std::vector<SeatedKey>& match,
                    const std::string& name, const Offline& offline) {
    PageRow row;
    Server server(bin, name, page);
    {
        const nlohmann::json own = pageRun(makeRoom(bin, server, 2026).second, "own", 60);
        row.ownP50 = own.value("p50", 0.0);
        row.ownP99 = own.value("p99", 0.0);
    }
    {
        const nlohmann::json fast = pageRun(makeRoom(bin, server, 2026).second, "fast", 200);
        if (fast.value("seconds", 0.0) > 0) row.keysPerSecond = fast.value("keys", 0) / fast.value("seconds", 1.0);
    }
    {
        const std::vector<SeatedKey> short_(match.begin(), match.begin() + std::min<std::size_t>(124, match.size()));
        auto [link, rejoin] = makeRoom(bin, server, 2026);
        Background two(runner(bin, "--join " + shellArg(link) + " --seat 2 --linger 30 --keys " +
                                       shellArg(notation(short_, 2)) + " >/dev/null 2>&1"));
        std::this_thread::sleep_for(1s);
        const nlohmann::json match = pageRun(rejoin, "match", 124);
        row.waitSeconds = match.value("seconds", 0.0) - offline.matchSeconds;
    }
    return row;
}

// The page's line cut for 75 s (bench/lab_page.py --mode line): when it
// showed "reconnecting" after the cut, when it was connected again after
// the line's return, and whether the keys typed meanwhile are in the room.
template <class TheLab>
void pageCut(TheLab& lab, const std::string& bin, const std::string& page, const std::vector<SeatedKey>& match) {
    writeMatch(typeable(match));
    Server server(bin, "after-page-cut", page);
    const std::string rejoin = makeRoom(bin, server, 2026).second;
    const std::string ready = kDir + "/page-ready", out = kDir + "/page-cut.json";
    sh("rm -f " + ready + " " + out);
    Background watcher("ip netns exec vxl-c /usr/bin/python3 -W ignore " VORX_SOURCE_DIR "/bench/lab_page.py --url " +
                       shellArg(rejoin) + " --keys " + kMatchFile + " --mode line --count 3 --seconds 150 --ready " +
                       ready + " >" + out + " 2>>" + kDir + "/lab.log");
    for (int i = 0; i < 1200 && ::access(ready.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(50ms);
    // Both clocks are the system's monotonic one (lab_page.py's time.monotonic()).
    const double cutAt = seconds(Clock::now().time_since_epoch());
    lab.cut(true);
    std::this_thread::sleep_for(75s);
    lab.cut(false);
    const double backAt = seconds(Clock::now().time_since_epoch());
    watcher.wait(180s);
    std::ifstream in(out);
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object() || !j["reconnecting_at"].is_number() || !j["connected_at"].is_number()) {
        std::printf("\nthe page's 75 s cut: no figures (see %s/lab.log)\n", kDir.c_str());
        return;
    }
    std::printf("\nthe page's 75 s cut at 100 ms: \"reconnecting\" %.1f s after the cut, connected %.1f s after the "
                "line's return; %d keys typed during the cut, the room has %d of the %d the page played, %d not taken\n",
                j["reconnecting_at"].get<double>() - cutAt, j["connected_at"].get<double>() - backAt,
                j.value("typed", 0), j.value("accepted", 0), j.value("keys", 0), j.value("notTaken", 0));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string before, after = argv[0];
    after = after.substr(0, after.rfind('/'));
    bool withCut = false, onlyCut = false;
    std::string page, pageBefore;
    bool onlyPage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--cut") withCut = true;
        else if (std::string(argv[i]) == "--only-cut") withCut = onlyCut = true;
        else if (std::string(argv[i]) == "--only-page") onlyPage = true;
        else if (std::string(argv[i]) == "--page" && i + 1 < argc) page = argv[++i];
        else if (std::string(argv[i]) == "--page-before" && i + 1 < argc) pageBefore = argv[++i];
        else before = argv[i];
    }
    if (geteuid() != 0) {
        std::fprintf(stderr, "long_line_lab: the lab's namespaces need root\n");
        return 2;
    }
    Lab lab;
    if (!lab.ok()) {
        std::fprintf(stderr, "long_line_lab: the lab could not be made (see %s/lab.log)\n", kDir.c_str());
        return 1;
    }
    const std::vector<SeatedKey> match = vorx::tools::seatedMatchKeys(2026, vorx::tools::peopleOnly(2, 1));
    struct Setting {
        const char* name;
        int oneWay, jitter, loss;
    };
    const Setting settings[] = {{"~0", 0, 0, 0}, {"50 ms", 25, 5, 0}, {"100 ms", 50, 5, 0}, {"200 ms", 100, 5, 0},
                                {"100 ms, 2% loss", 50, 5, 2}};
    if (!onlyCut && !onlyPage)
        std::printf("%-18s %-7s %9s %9s %10s %10s\n", "round trip", "build", "echo_p50", "echo_p99", "keys_s", "wait_s");
    for (const Setting& s : settings) {
        if (onlyCut || onlyPage) break;
        lab.shape(s.oneWay, s.jitter, s.loss);
        for (const auto& [build, bin] : {std::pair<const char*, std::string>{"before", before}, {"after", after}}) {
            if (bin.empty()) continue;
            Row r = measure(bin, match, build);
            std::printf("%-18s %-7s %9.1f %9.1f %10.1f %10.2f\n", s.name, build, r.echoP50, r.echoP99, r.keysPerSecond,
                        r.waitSeconds);
            std::fflush(stdout);
        }
    }
    if (!page.empty() && !onlyCut) {
        const std::vector<SeatedKey> pageMatch = typeable(match);
        writeMatch(pageMatch);
        std::printf("\n%-18s %-7s %9s %9s %10s %10s\n", "the page", "build", "own_p50", "own_p99", "keys_s", "wait_s");
        // The page before may be played on the same programs as the page after.
        const std::pair<const char*, std::pair<std::string, std::string>> builds[] = {
            {"before", {before.empty() ? after : before, pageBefore}}, {"after", {after, page}}};
        std::vector<Offline> offline;
        for (const auto& [build, b] : builds) {
            if (b.first.empty() || b.second.empty()) {
                offline.emplace_back();
                continue;
            }
            lab.shape(0, 0, 0);
            offline.push_back(measurePageOffline(b.first, b.second, std::string(build) + "-page-offline"));
            std::printf("%-18s %-7s %9s %9s %10.1f %10s\n", "offline", build, "-", "-", offline.back().keysPerSecond, "-");
            std::fflush(stdout);
        }
        for (const Setting& s : settings) {
            lab.shape(s.oneWay, s.jitter, s.loss);
            for (std::size_t i = 0; i < 2; ++i) {
                const auto& [build, b] = builds[i];
                if (b.first.empty() || b.second.empty()) continue;
                PageRow r = measurePage(b.first, b.second, pageMatch, std::string(build) + "-page", offline[i]);
                std::printf("%-18s %-7s %9.1f %9.1f %10.1f %10.2f\n", s.name, build, r.ownP50, r.ownP99,
                            r.keysPerSecond, r.waitSeconds);
                std::fflush(stdout);
            }
        }
    }
    if (withCut) {
        lab.shape(50, 5, 0);
        if (!onlyPage) std::printf("\n%-18s %-7s %10s\n", "75 s cut at 100 ms", "build", "back_s");
        for (const auto& [build, bin] : {std::pair<const char*, std::string>{"before", before}, {"after", after}}) {
            if (bin.empty() || onlyPage) continue;
            Server server(bin, std::string(build) + "-cut");
            auto [link, rejoin] = makeRoom(bin, server, 2026);
            // Past the runner's own 60 s of patience: the new one is told
            // to try for longer (the old one has no such option, and tries
            // for ever).
            const std::string patience = std::string(build) == "after" ? " --reconnect-for 120" : "";
            Background one(runner(bin, "--join " + shellArg(rejoin) + patience + " --keys " + shellArg(notation(match)) +
                                           " >/dev/null 2>" + server.data + "/runner.err"));
            while (server.keys(link) < 100 && one.pid > 0) std::this_thread::sleep_for(5ms);
            lab.cut(true);
            std::this_thread::sleep_for(75s);
            const std::size_t had = server.keys(link);
            lab.cut(false);
            const auto back = Clock::now();
            while (server.keys(link) <= had && Clock::now() - back < 120s) std::this_thread::sleep_for(5ms);
            std::printf("%-18s %-7s %10.2f\n", "", build, seconds(Clock::now() - back));
            std::fflush(stdout);
        }
        if (!page.empty()) pageCut(lab, after, page, match);
    }
    return 0;
}
