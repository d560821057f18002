// The AppStream metadata: appstreamcli accepts it, its launchable is the
// desktop entry that is installed, and its screenshot is the file kept in
// packaging/, at the size it states, as packaging/make-screenshot.sh makes
// it from the script runner's picture today.

#include <gtest/gtest.h>

#include <string>

#include "host/script_files.h"
#include "support/shell_command.h"
#include "support/text_fields.h"

namespace vorx {
namespace {

const std::string kPackaging = std::string(VORX_SOURCE_DIR) + "/packaging/";
const std::string kMetainfo = kPackaging + "io.github.vorx.Vorx.metainfo.xml";

TEST(Metainfo, PassesTheValidatorAndLaunchesTheDesktopEntry) {
    ASSERT_TRUE(test::haveCommand("appstreamcli")) << "appstream missing: run scripts/setup.sh";
    test::CommandResult r = test::runCommand("appstreamcli validate --no-net " + test::shellQuoted(kMetainfo));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Validation was successful"), std::string::npos) << r.out;

    const std::string launchable = test::elementText(test::readWholeFile(kMetainfo), "<launchable type=\"desktop-id\"");
    ASSERT_FALSE(launchable.empty());
    EXPECT_FALSE(test::readWholeFile(kPackaging + launchable).empty()) << launchable;
}

TEST(Metainfo, TheScreenshotIsWhatItsScriptMakesToday) {
    const std::string xml = test::readWholeFile(kMetainfo);
    const std::string url = test::elementText(xml, "<image type=\"source\"");
    const std::string file = url.substr(url.rfind('/') + 1);
    ASSERT_FALSE(file.empty()) << url;
    test::RgbImage kept = test::readPngRgb(kPackaging + file);
    ASSERT_TRUE(kept.ok) << file;
    EXPECT_EQ(std::to_string(kept.width), test::attribute(xml, "<image type=\"source\"", "width"));
    EXPECT_EQ(std::to_string(kept.height), test::attribute(xml, "<image type=\"source\"", "height"));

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
