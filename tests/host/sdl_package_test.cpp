// Installing: `cmake --install` and the Debian package put the programs in
// games/, and the desktop entry, the icons, the AppStream metadata, the
// manual pages and the documents where a desktop and Debian's tools find
// them. Debian's own checker, lintian, accepts the package without an error
// or a warning.
#include <gtest/gtest.h>

#if defined(VORX_WITH_SDL_HOST) && defined(VORX_BINARY_DIR)

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/version.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace vorx {
namespace {

namespace fs = std::filesystem;

using test::CommandResult;
CommandResult run(const std::string& command) { return test::runCommand(command); }

std::string readFile(const fs::path& p) { return test::readWholeFile(p.string()); }

// Width and height from a PNG's header.
std::pair<int, int> pngSize(const fs::path& p) {
    std::string data = readFile(p);
    if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || data.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be32 = [&](std::size_t at) {
        int v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

bool executable(const fs::path& p) {
    std::string head = readFile(p).substr(0, 4);
    return head == "\x7f" "ELF" && access(p.c_str(), X_OK) == 0;
}

std::string gunzip(const fs::path& p) {
    CommandResult r = run("gzip -dc " + test::shellQuoted(p.string()));
    return r.status == 0 ? r.out : "";
}

const fs::path kSource = VORX_SOURCE_DIR;

// What both ways of installing must give, under `root` (the prefix).
void expectInstalledTree(const fs::path& root) {
    EXPECT_TRUE(executable(root / "games/vorx"));
    EXPECT_TRUE(executable(root / "games/vorx-script"));
    EXPECT_TRUE(executable(root / "games/vorx-server"));
    EXPECT_EQ(readFile(root / "lib/systemd/system/vorx-server.service"),
              readFile(kSource / "packaging/vorx-server.service"));
    EXPECT_FALSE(fs::exists(root / "bin"));
    std::string desktop = readFile(root / "share/applications/vorx.desktop");
    EXPECT_NE(desktop.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nName=VORX\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nExec=vorx\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nIcon=vorx\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nCategories=Game;"), std::string::npos);
    for (int size : {48, 64, 128, 256}) {
        std::string dir = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(pngSize(root / "share/icons/hicolor" / dir / "apps/vorx.png"), std::make_pair(size, size)) << dir;
    }
    // The documents, the manual pages and the metadata are their sources
    // (checked as sources elsewhere), compressed where Debian wants them so.
    const fs::path doc = root / "share/doc/vorx";
    for (const auto& [installed, source] : {std::pair{"README.md", "README.md"}, {"copyright", "packaging/copyright"}}) {
        EXPECT_FALSE(readFile(doc / installed).empty()) << installed;
        EXPECT_EQ(readFile(doc / installed), readFile(kSource / source)) << installed;
    }
    EXPECT_EQ(gunzip(doc / "changelog.gz"), readFile(kSource / "packaging/changelog"));
    for (const char* page : {"vorx", "vorx-script", "vorx-server"})
        EXPECT_EQ(gunzip(root / "share/man/man6" / (std::string(page) + ".6.gz")),
                  readFile(kSource / "docs/man" / (std::string(page) + ".6")))
            << page;
    const fs::path metainfo = root / "share/metainfo/io.github.vorx.Vorx.metainfo.xml";
    EXPECT_EQ(readFile(metainfo), readFile(kSource / "packaging/io.github.vorx.Vorx.metainfo.xml"));
    // The installed script runner is a working program on its own.
    fs::path state = root / "state.json";
    CommandResult r = run((root / "games/vorx-script").string() + " --keys q --state " + state.string());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(readFile(state).find("\"ended\""), std::string::npos);
}

TEST(Install, PutsEverythingUnderThePrefix) {
    test::ScratchDir scratch;
    CommandResult r = run("cmake --install " + std::string(VORX_BINARY_DIR) + " --prefix " + scratch.path().string());
    ASSERT_EQ(r.status, 0) << r.out;
    expectInstalledTree(scratch.path());
}

TEST(Install, TheDebianPackageHoldsTheFilesAndNamesItsLibraries) {
    ASSERT_EQ(run("command -v cpack && command -v dpkg-deb").status, 0) << "cpack or dpkg-deb is missing (scripts/setup.sh test installs cmake and dpkg)";
    test::ScratchDir scratch;
    CommandResult r = run("cpack -G DEB --config " + std::string(VORX_BINARY_DIR) + "/CPackConfig.cmake -B " +
                          (scratch.path() / "out").string());
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<fs::path> debs;
    for (const auto& e : fs::directory_iterator(scratch.path() / "out"))
        if (e.path().extension() == ".deb") debs.push_back(e.path());
    ASSERT_EQ(debs.size(), 1u);
    const std::string deb = debs[0].string();

    EXPECT_EQ(run("dpkg-deb -f " + deb + " Package").out, "vorx\n");
    EXPECT_EQ(run("dpkg-deb -f " + deb + " Version").out, std::string(kVersion) + "\n");
    EXPECT_EQ(run("dpkg-deb -f " + deb + " Section").out, "games\n");
    std::string depends = run("dpkg-deb -f " + deb + " Depends").out;
    for (const char* library : {"libsdl2-2.0-0", "libpng16-16", "libc6", "libstdc++6"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from: " << depends;

    fs::path unpacked = scratch.path() / "root";
    r = run("dpkg-deb -x " + deb + " " + unpacked.string());
    ASSERT_EQ(r.status, 0) << r.out;
    expectInstalledTree(unpacked / "usr");

    // Debian's checker: no error and no warning (information and pedantic
    // notes are shown but allowed).
    ASSERT_TRUE(test::haveCommand("lintian")) << "lintian missing: run scripts/setup.sh";
    // lintian leaves a cache file in the temporary folder: in the scratch one.
    r = run("TMPDIR=" + test::shellQuoted(scratch.path().string()) + " lintian --fail-on error,warning --display-info " +
            deb);
    EXPECT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
}

}  // namespace
}  // namespace vorx

#endif
