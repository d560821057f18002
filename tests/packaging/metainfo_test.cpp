// The AppStream metadata: appstreamcli accepts it, its launchable is the
// desktop entry that is installed, and its screenshot is the file kept in
// packaging/, at the size it states, as packaging/make-screenshot.sh makes
// it from the script runner's picture today.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "host/script_files.h"
#include "support/shell_command.h"

namespace vorx {
namespace {

const std::string kPackaging = std::string(VORX_SOURCE_DIR) + "/packaging/";
const std::string kMetainfo = kPackaging + "io.github.vorx.Vorx.metainfo.xml";

TEST(Metainfo, PassesTheValidatorAndLaunchesTheDesktopEntry) {
    ASSERT_TRUE(test::haveCommand("appstreamcli")) << "appstream missing: run scripts/setup.sh";
    test::CommandResult r = test::runCommand("appstreamcli validate --no-net " + test::shellQuoted(kMetainfo));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Validation was successful"), std::string::npos) << r.out;

    const std::string xml = test::readWholeFile(kMetainfo);
    std::smatch launchable;
    ASSERT_TRUE(std::regex_search(xml, launchable, std::regex(R"(<launchable type="desktop-id">([^<]+)<)")));
    EXPECT_FALSE(test::readWholeFile(kPackaging + launchable[1].str()).empty()) << launchable[1];
}

TEST(Metainfo, TheScreenshotIsWhatItsScriptMakesToday) {
    const std::string xml = test::readWholeFile(kMetainfo);
    std::smatch image;
    ASSERT_TRUE(std::regex_search(
        xml, image, std::regex(R"re(<image type="source" width="(\d+)" height="(\d+)">[^<]*/([^/<]+)</image>)re")));
    test::RgbImage kept = test::readPngRgb(kPackaging + image[3].str());
    ASSERT_TRUE(kept.ok) << image[3];
    EXPECT_EQ(kept.width, std::stoul(image[1]));
    EXPECT_EQ(kept.height, std::stoul(image[2]));

    // Made again from the game as it is now, it is the same picture.
    ASSERT_TRUE(test::haveCommand("convert")) << "imagemagick missing: run scripts/setup.sh";
    test::ScratchDir dir;
    const std::string fresh = dir.file("screenshot.png");
    test::CommandResult r = test::runCommand(test::shellQuoted(kPackaging + "make-screenshot.sh") + " " +
                                             test::shellQuoted(VORX_SCRIPT_PATH) + " " + test::shellQuoted(fresh));
    ASSERT_EQ(r.status, 0) << r.out;
    test::RgbImage made = test::readPngRgb(fresh);
    ASSERT_TRUE(made.ok);
    EXPECT_EQ(made.width, kept.width);
    EXPECT_EQ(made.height, kept.height);
    EXPECT_TRUE(made.rgb == kept.rgb) << "packaging/make-screenshot.sh makes a different picture now";

}

}  // namespace
}  // namespace vorx
