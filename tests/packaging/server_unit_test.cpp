// The server's systemd unit, as the package ships it: systemd's own checker
// accepts it without a word, its sandbox rates as exposing little, and it
// says what the server may do: its data in /var/lib/vorx and no privilege
// beyond its port.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace vorx {
namespace {

const std::string kUnit = std::string(VORX_SOURCE_DIR) + "/packaging/vorx-server.service";
const std::string kInstalledServer = "/usr/games/vorx-server";

// The unit with the server it starts taken from the build: systemd checks
// that the program exists, and the package's /usr/games is not installed
// here.
std::string unitForThisBuild(const test::ScratchDir& scratch) {
    std::string text = test::readWholeFile(kUnit);
    const std::size_t at = text.find("ExecStart=" + kInstalledServer + " ");
    if (at == std::string::npos) return "";
    text.replace(at + 10, kInstalledServer.size(), VORX_SERVER_PATH);
    return scratch.write("vorx-server.service", text);
}

bool haveSystemdAnalyze() { return test::haveCommand("systemd-analyze"); }

TEST(ServerUnit, SystemdAcceptsItWithoutAWord) {
    ASSERT_TRUE(haveSystemdAnalyze()) << "systemd-analyze is missing (scripts/setup.sh test installs Debian's systemd, which has it)";
    test::ScratchDir scratch;
    const std::string unit = unitForThisBuild(scratch);
    ASSERT_NE(unit, "") << "the unit does not start " << kInstalledServer;
    test::CommandResult r = test::runCommand("systemd-analyze verify " + test::shellQuoted(unit));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    // A word it would say: the check is not silent whatever the file holds.
    const std::string wrong = scratch.write("wrong.service", test::readWholeFile(unit) + "\n[Service]\nNoSuchKey=1\n");
    r = test::runCommand("systemd-analyze verify " + test::shellQuoted(wrong));
    EXPECT_NE(r.out.find("NoSuchKey"), std::string::npos) << r.out;
}

TEST(ServerUnit, ItsSandboxExposesLittle) {
    ASSERT_TRUE(haveSystemdAnalyze()) << "systemd-analyze is missing (scripts/setup.sh test installs Debian's systemd, which has it)";
    test::ScratchDir scratch;
    const std::string unit = unitForThisBuild(scratch);
    ASSERT_NE(unit, "");
    // systemd's own rating, 0 (nothing exposed) to 10: 2.0 or less is "OK"
    // and better (the threshold is in tenths).
    test::CommandResult r =
        test::runCommand("systemd-analyze security --offline=yes --threshold=20 " + test::shellQuoted(unit));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Overall exposure level for vorx-server.service: "), std::string::npos) << r.out;
}

TEST(ServerUnit, RunsWithItsDataInVarLibAndNoPrivilege) {
    // The settings the package promises, each as the unit gives it.
    std::multimap<std::string, std::string> settings;
    std::istringstream in(test::readWholeFile(kUnit));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line[0] == '[') continue;
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) settings.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    auto value = [&](const std::string& key) {
        auto it = settings.find(key);
        return it == settings.end() ? std::string("(missing)") : it->second;
    };
    const std::pair<const char*, const char*> expected[] = {
        {"DynamicUser", "yes"},        {"StateDirectory", "vorx"}, {"ProtectSystem", "strict"},
        {"ProtectHome", "yes"},        {"NoNewPrivileges", "yes"}, {"CapabilityBoundingSet", ""},
        {"AmbientCapabilities", ""},   {"PrivateTmp", "yes"},      {"WantedBy", "multi-user.target"},
    };
    for (const auto& [key, v] : expected) EXPECT_EQ(value(key), v) << key;
    const std::string exec = value("ExecStart");
    EXPECT_EQ(exec.rfind(kInstalledServer + " --data /var/lib/vorx/rooms ", 0), 0u) << exec;
    EXPECT_EQ(settings.count("User"), 0u) << "a fixed user instead of a dynamic one";
}

}  // namespace
}  // namespace vorx
