/*
 * Builds the PGM in memory and puts bytes or a PNG on disk, reporting a failed write as an
 * InputError with the path and the cause.
 */
#include "host/script/script_output.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <vector>

#include "host/common/input_error.h"
#include "host/common/input_file.h"
#include "host/png/screen_png.h"

namespace vorx {

namespace {

// To be called straight after the failure, before another library call can change errno.
std::string reason() { return std::strerror(errno); }

}  // namespace

std::string pgmImage(const Screen& s) {
    std::string out = "P5\n" + std::to_string(kScreenWidth) + " " + std::to_string(kScreenHeight) + "\n255\n";
    out.append(reinterpret_cast<const char*>(s.pixels.data()), s.pixels.size());
    return out;
}

void writePng(const Screen& s, const std::string& path) {
    if (std::string problem = writeScreenPng(s, path); !problem.empty()) throw InputError(shownPath(path), problem);
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw InputError(shownPath(path), reason());
    bool failed = std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size();
    // Taken before fclose, which may set errno itself.
    std::string why = failed ? reason() : "";
    // Buffered bytes may reach the disk only now, so a full disk can first show here. The file is
    // closed after a failed write too, and the first cause is kept.
    if (std::fclose(f) != 0 && !failed) {
        failed = true;
        why = reason();
    }
    if (failed) throw InputError(shownPath(path), why);
}

}  // namespace vorx
