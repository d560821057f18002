#include "host/common/input_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>

#include "host/common/input_error.h"
#include "host/common/input_quote.h"

namespace vorx {

namespace {

namespace fs = std::filesystem;

// How long opening a pipe may take before the person is told what it
// waits for.
constexpr auto kPipeNoticeAfter = std::chrono::milliseconds(500);

struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

// Opening a pipe waits until a program opens it to write. The open runs
// apart, so that a wait longer than a moment can be told; the person then
// sees why nothing happens and can start the writer or stop the program.
File openPipe(const std::string& path, const WaitNotice& notice) {
    std::future<std::FILE*> opening = std::async(std::launch::async, [path] { return std::fopen(path.c_str(), "rb"); });
    if (notice && opening.wait_for(kPipeNoticeAfter) == std::future_status::timeout)
        notice("waiting for a program to write to the pipe " + shownPath(path));
    return File(opening.get());
}

}  // namespace

std::string inputLimitProblem(const std::string& kind) {
    return "larger than 8 MiB (" + std::to_string(kInputFileLimit) + " bytes), the most a " + kind + " may hold";
}

std::string shownPath(const std::string& path) {
    // Names are shown whole unless absurdly long: a cut name is no help in
    // finding the file.
    return showInput(path, 200);
}

std::string readInputFile(const std::string& path, const std::string& kind, const WaitNotice& notice) {
    const std::string name = shownPath(path);
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    std::uintmax_t size = 0;
    if (status.type() == fs::file_type::directory) throw InputError(name, "is a folder, not a " + kind);
    if (status.type() == fs::file_type::regular) {
        size = fs::file_size(path, ec);
        // Known too large before a byte is read.
        if (!ec && size > kInputFileLimit) throw InputError(name, inputLimitProblem(kind));
    } else if (status.type() != fs::file_type::fifo && fs::exists(status)) {
        throw InputError(name, "is neither a regular file nor a pipe, and a " + kind + " must be one");
    }
    errno = 0;
    File file = status.type() == fs::file_type::fifo ? openPipe(path, notice) : File(std::fopen(path.c_str(), "rb"));
    if (!file) throw InputError(name, std::string("cannot read it: ") + std::strerror(errno));

    std::string bytes;
    // A pipe's length is not known: room for the most it may bring is set
    // aside (the system gives memory only as it is written).
    bytes.reserve(status.type() == fs::file_type::regular && !ec ? size : kInputFileLimit + 1);
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        if (bytes.size() + n > kInputFileLimit) throw InputError(name, inputLimitProblem(kind));
        bytes.append(buffer, n);
    }
    if (std::ferror(file.get())) throw InputError(name, std::string("cannot read it: ") + std::strerror(errno));
    return bytes;
}

}  // namespace vorx
