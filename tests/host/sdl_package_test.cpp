// Installing: `cmake --install` and the Debian package put the programs,
// the desktop entry, the icons and the README where a desktop finds them.
#include <gtest/gtest.h>

#if defined(VORX_WITH_SDL_HOST) && defined(VORX_BINARY_DIR)

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace vorx {
namespace {

namespace fs = std::filesystem;

struct CommandResult {
    int status = -1;
    std::string out;
};
CommandResult run(const std::string& command) {
    CommandResult r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

// What both ways of installing must give, under `root` (the prefix).
void expectInstalledTree(const fs::path& root) {
    EXPECT_TRUE(executable(root / "bin/vorx"));
    EXPECT_TRUE(executable(root / "bin/vorx-script"));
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
    std::string readme = readFile(root / "share/doc/vorx/README.md");
    EXPECT_FALSE(readme.empty());
    EXPECT_EQ(readme, readFile(fs::path(VORX_SOURCE_DIR) / "README.md"));
    // The installed script runner is a working program on its own.
    fs::path state = root / "state.json";
    CommandResult r = run((root / "bin/vorx-script").string() + " --keys q --state " + state.string());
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
    if (run("command -v cpack && command -v dpkg-deb").status != 0) GTEST_SKIP() << "cpack or dpkg-deb missing";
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
    std::string depends = run("dpkg-deb -f " + deb + " Depends").out;
    for (const char* library : {"libsdl2-2.0-0", "libpng16-16", "libc6", "libstdc++6"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from: " << depends;

    fs::path unpacked = scratch.path() / "root";
    r = run("dpkg-deb -x " + deb + " " + unpacked.string());
    ASSERT_EQ(r.status, 0) << r.out;
    expectInstalledTree(unpacked / "usr");
}

}  // namespace
}  // namespace vorx

#endif
