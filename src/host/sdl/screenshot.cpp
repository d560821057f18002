/*
 * Picks a folder, finds a timestamped name still free in it and hands the screen to the PNG
 * writer. The folder search returns the first candidate that is a directory and falls back to ".",
 * so a path always comes out. The file system checks take an error code, so a folder that cannot
 * be examined counts as absent instead of throwing.
 */
#include "host/sdl/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/png/screen_png.h"

namespace vorx {

namespace {

// XDG_PICTURES_DIR as a desktop sets it in user-dirs.dirs, a line such as
// XDG_PICTURES_DIR="$HOME/Bilder"; "" when the file does not say.
std::string picturesFromUserDirs(const std::string& configFolder, const std::string& home) {
    std::ifstream in(configFolder + "/user-dirs.dirs");
    const std::string key = "XDG_PICTURES_DIR=\"";
    for (std::string line; std::getline(in, line);) {
        // Matches only at the start of a line, so commented-out or indented settings are passed
        // over. A file that cannot be opened yields no lines and ends in "".
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        std::size_t end = value.find('"');
        if (end == std::string::npos) return "";
        value.resize(end);
        // With home "/home/u", "$HOME/Bilder" loses its first five characters and becomes
        // "/home/u/Bilder". A value still not absolute after this is refused below.
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        return value.empty() || value[0] != '/' ? "" : value;
    }
    return "";
}

}  // namespace

std::string screenshotFolder(const std::function<const char*(const char*)>& env) {
    // The environment's folder counts only when it is there; one that does
    // not exist falls back as if none were set.
    std::error_code ec;
    const char* pictures = env("XDG_PICTURES_DIR");
    if (pictures != nullptr && *pictures != '\0' && std::filesystem::is_directory(pictures, ec)) return pictures;
    const char* home = env("HOME");
    if (home == nullptr || *home == '\0') return ".";
    const char* config = env("XDG_CONFIG_HOME");
    std::string configFolder = config != nullptr && *config != '\0' ? config : std::string(home) + "/.config";
    for (const std::string& folder : {picturesFromUserDirs(configFolder, home), std::string(home) + "/Pictures"})
        if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return folder;
    return ".";
}

std::string screenshotName(const std::tm& local) {
    char buf[64];
    std::strftime(buf, sizeof buf, "vorx-%Y%m%d-%H%M%S.png", &local);
    return buf;
}

std::string saveScreenshot(const Screen& screen) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::filesystem::path folder = screenshotFolder([](const char* name) { return std::getenv(name); });
    std::string name = screenshotName(local);
    std::filesystem::path path = folder / name;
    // Two in the same second do not overwrite each other.
    std::error_code ec;
    // Cutting the four characters of ".png" lets the number go before it:
    // vorx-20261221-101500.png, then vorx-20261221-101500-2.png. An error from exists reads as
    // false, which ends the loop.
    for (int n = 2; std::filesystem::exists(path, ec); ++n)
        path = folder / (name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".png");
    // An empty result means the file was written; otherwise it holds the reason, which goes to
    // standard error but not into the returned line.
    std::string failure = writeScreenPng(screen, path.string());
    if (failure.empty()) {
        std::printf("Screenshot saved to %s\n", path.c_str());
        std::fflush(stdout);
        return "Screenshot saved to " + path.string();
    }
    std::fprintf(stderr, "vorx: screenshot not saved: cannot write %s: %s\n", path.c_str(), failure.c_str());
    return "Screenshot not saved: cannot write " + path.string();
}

}  // namespace vorx
