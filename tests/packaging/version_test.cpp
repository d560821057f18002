// One version: the number set in CMakeLists.txt is what both programs'
// --version print, what the changelog's top entry and the AppStream
// metadata's latest release name, on the same day. (The package's own
// Version field is checked with the package.)

#include <gtest/gtest.h>

#include <ctime>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/common/version.h"
#include "support/shell_command.h"
#include "support/text_fields.h"

namespace vorx {
namespace {

const std::string kSource = VORX_SOURCE_DIR;

TEST(Version, EveryProgramPrintsIt) {
    std::vector<std::pair<std::string, std::string>> programs = {{"vorx-script", VORX_SCRIPT_PATH},
                                                                 {"vorx-server", VORX_SERVER_PATH}};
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
    // Three whole numbers: Debian reads a version without a hyphen as a
    // package of its own making, as this one is.
    std::vector<std::string> parts = test::split(std::string(kVersion), '.');
    EXPECT_EQ(parts.size(), 3u) << kVersion;
    for (const std::string& p : parts)
        EXPECT_TRUE(!p.empty() && p.find_first_not_of("0123456789") == std::string::npos) << kVersion;

    // The top entry: "vorx (VERSION) unstable; urgency=medium", its lines,
    // then " -- NAME <ADDRESS>  Mon, 21 Dec 2026 02:30:00 +0000".
    std::vector<std::string> lines = test::split(test::readWholeFile(kSource + "/packaging/changelog"), '\n');
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "vorx (" + std::string(kVersion) + ") unstable; urgency=medium");
    std::size_t trailer = 1;
    while (trailer < lines.size() && (lines[trailer].empty() || lines[trailer].rfind("  ", 0) == 0)) ++trailer;
    ASSERT_LT(trailer, lines.size());
    const std::string& signoff = lines[trailer];
    ASSERT_EQ(signoff.rfind(" -- ", 0), 0u) << signoff;
    std::size_t date = signoff.find(">  ");
    ASSERT_NE(date, std::string::npos) << signoff;
    std::tm day{};
    std::istringstream in(signoff.substr(date + 3));
    in >> std::get_time(&day, "%a, %d %b %Y");
    ASSERT_FALSE(in.fail()) << signoff;
    char iso[11];
    ASSERT_EQ(std::strftime(iso, sizeof iso, "%Y-%m-%d", &day), 10u);

    const std::string metainfo = test::readWholeFile(kSource + "/packaging/io.github.vorx.Vorx.metainfo.xml");
    EXPECT_EQ(test::attribute(metainfo, "<release ", "version"), kVersion);
    EXPECT_EQ(test::attribute(metainfo, "<release ", "date"), iso);
}

}  // namespace
}  // namespace vorx
