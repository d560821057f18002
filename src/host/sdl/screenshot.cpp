#include "host/sdl/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "host/common/screen_png.h"

namespace vorx {

std::string screenshotFolder(const std::function<const char*(const char*)>& env) {
    const char* pictures = env("XDG_PICTURES_DIR");
    if (pictures != nullptr && *pictures != '\0') return pictures;
    const char* home = env("HOME");
    if (home != nullptr && *home != '\0') {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::path(home) / "Pictures";
        if (std::filesystem::is_directory(p, ec)) return p.string();
    }
    return ".";
}

std::string screenshotName(const std::tm& local) {
    char buf[64];
    std::strftime(buf, sizeof buf, "vorx-%Y%m%d-%H%M%S.png", &local);
    return buf;
}

void saveScreenshot(const Screen& screen) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::filesystem::path folder = screenshotFolder([](const char* name) { return std::getenv(name); });
    std::string name = screenshotName(local);
    std::filesystem::path path = folder / name;
    // Two in the same second do not overwrite each other.
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(path, ec); ++n)
        path = folder / (name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".png");
    try {
        writeScreenPng(screen, path.string());
        std::printf("Screenshot saved to %s\n", path.c_str());
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorx: screenshot not saved: %s\n", e.what());
    }
}

}  // namespace vorx
