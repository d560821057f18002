// One version: the number set in CMakeLists.txt is what both programs'
// --version print, what the changelog's top entry and the AppStream
// metadata's latest release name, on the same day. (The package's own
// Version field is checked with the package.)

#include <gtest/gtest.h>

#include <ctime>
#include <iomanip>
#include <regex>
#include <sstream>
#include <string>

#include "host/common/version.h"
#include "support/shell_command.h"

namespace vorx {
namespace {

const std::string kSource = VORX_SOURCE_DIR;

TEST(Version, BothProgramsPrintIt) {
    std::vector<std::pair<std::string, std::string>> programs = {{"vorx-script", VORX_SCRIPT_PATH}};
#ifdef VORX_GAME_PATH
    programs.push_back({"vorx", VORX_GAME_PATH});
#endif
    for (const auto& [name, path] : programs) {
        test::CommandResult r = test::runCommand(test::shellQuoted(path) + " --version");
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, name + " " + std::string(kVersion) + "\n" + std::string(kCopyrightNotice) + "\n");
    }
}

TEST(Version, TheChangelogAndTheMetadataNameItOnTheSameDay) {
    EXPECT_TRUE(std::regex_match(std::string(kVersion), std::regex(R"(\d+\.\d+\.\d+)"))) << kVersion;

    // The top entry: "vorx (VERSION) unstable; urgency=medium", its lines,
    // then " -- NAME <ADDRESS>  Mon, 21 Dec 2026 02:30:00 +0000".
    const std::string changelog = test::readWholeFile(kSource + "/packaging/changelog");
    std::smatch top;
    ASSERT_TRUE(std::regex_search(changelog, top,
                                  std::regex(R"(^vorx \(([^)]*)\) \w+; urgency=\w+\n(?:\n|  .*\n)*)"
                                             R"( -- [^<]+<[^>]+>  \w{3}, (\d{2} \w{3} \d{4}) )")));
    EXPECT_EQ(top[1].str(), kVersion);
    std::tm day{};
    std::istringstream(top[2].str()) >> std::get_time(&day, "%d %b %Y");
    char iso[11];
    ASSERT_EQ(std::strftime(iso, sizeof iso, "%Y-%m-%d", &day), 10u) << top[2];

    const std::string metainfo = test::readWholeFile(kSource + "/packaging/io.github.vorx.Vorx.metainfo.xml");
    std::smatch release;
    ASSERT_TRUE(std::regex_search(metainfo, release, std::regex(R"re(<release version="([^"]*)" date="([^"]*)")re")));
    EXPECT_EQ(release[1].str(), kVersion);
    EXPECT_EQ(release[2].str(), iso);
}

}  // namespace
}  // namespace vorx
