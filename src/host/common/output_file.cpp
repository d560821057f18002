#include "host/common/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/common/input_error.h"
#include "host/common/input_file.h"

namespace vorx {

namespace fs = std::filesystem;

std::optional<std::string> outputProblem(const std::string& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::directory) return "is a folder";
    // A pipe or a device is written as it is; opening one to try would wait
    // for its reader.
    if (fs::exists(status) && status.type() != fs::file_type::regular) return std::nullopt;
    bool existed = fs::exists(status);
    // "a" neither empties an existing file nor changes it; "wx" creates a
    // missing one only if no one else has meanwhile.
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), existed ? "ab" : "wbx");
    if (!f) return std::string(std::strerror(errno));
    std::fclose(f);
    if (!existed) fs::remove(path, ec);
    return std::nullopt;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

void checkNotAnInput(const std::string& option, const std::string& path, const std::vector<NamedFile>& inputs) {
    for (const auto& [inputOption, inputPath] : inputs)
        if (sameFile(path, inputPath))
            throw InputError(option, shownPath(path) + " is the file " + inputOption +
                                         " reads; it would be lost: write to another file");
}

void checkRecordTarget(const std::string& option, const std::string& path, bool force,
                       const std::vector<NamedFile>& inputs) {
    checkNotAnInput(option, path, inputs);
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return;
    if (status.type() != fs::file_type::regular)
        throw InputError(option, shownPath(path) + " is not a regular file; a replay is written to one");
    if (!force)
        throw InputError(option, shownPath(path) +
                                     " exists already: give another name, or add --force to replace it once the "
                                     "game takes a key");
}

}  // namespace vorx
