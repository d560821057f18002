#include "host/common/replay_recorder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "host/common/input_file.h"

namespace vorx {

namespace {

namespace fs = std::filesystem;

// A name no file has yet, beside `target` and hidden, as ".NAME.XXXXXX";
// opened exclusively, so no other file is ever written over.
std::FILE* openPartial(const fs::path& target, std::string& partial) {
    std::random_device entropy;
    std::mt19937_64 pick(entropy());
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 6; ++i) suffix += kLetters[pick() % (sizeof kLetters - 1)];
        fs::path candidate = target.parent_path() / ("." + target.filename().string() + "." + suffix);
        errno = 0;
        if (std::FILE* f = std::fopen(candidate.c_str(), "wbx")) {
            partial = candidate.string();
            return f;
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

}  // namespace

ReplayRecorder::ReplayRecorder(const std::string& path, const Replay& start) : path_(path) {
    // Every key is checked before a file is made, so a replay that cannot
    // be written leaves nothing behind.
    std::string text = replayHeaderText(start);
    for (const std::string& k : start.keys) appendReplayKey(text, lineLength_, replayKeyText(k));
    // A link is followed: the file it names is the one replaced.
    std::error_code ec;
    fs::path target = fs::is_symlink(path, ec) ? fs::weakly_canonical(path, ec) : fs::path(path);
    if (ec) target = path;
    target_ = target.string();
    if (target.filename().empty())
        throw InputError(shownPath(path), "cannot write a replay: the name ends in a folder");
    // A target that does not exist yet is made at once: nothing is lost by
    // it, and a run killed before its first key still leaves a replay.
    errno = 0;
    file_ = std::fopen(target.c_str(), "wbx");
    placed_ = file_ != nullptr;
    if (!file_ && errno == EEXIST) file_ = openPartial(target, partial_);
    if (!file_) throw InputError(shownPath(path), std::string("cannot write a replay there: ") + std::strerror(errno));
    try {
        write(text);
        if (!start.keys.empty()) place();
    } catch (...) {
        std::fclose(file_);
        file_ = nullptr;
        fs::remove(placed_ ? target_ : partial_, ec);
        throw;
    }
}

ReplayRecorder::~ReplayRecorder() {
    if (!file_) return;
    if (placed_) {
        if (lineLength_ > 0) std::fputc('\n', file_);
        std::fclose(file_);
        return;
    }
    std::fclose(file_);
    std::error_code ignored;
    fs::remove(partial_, ignored);
}

void ReplayRecorder::write(std::string_view text) {
    // The line end the file is closed with counts too: past the limit the
    // replay would be one its own reader refuses.
    if (written_ + text.size() + 1 > kInputFileLimit)
        throw InputError(shownPath(path_), "the replay would grow " + inputLimitProblem("replay") +
                                               ": no more keys are recorded");
    // Written through to the system at once: a process that dies later
    // loses none of it.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0)
        throw InputError(shownPath(path_), std::string("cannot write the replay: ") + std::strerror(errno));
    written_ += text.size();
}

void ReplayRecorder::place() {
    if (placed_) return;
    // The new file holds a key now: it takes the target's place. A rename
    // within one folder replaces in one step.
    std::error_code ec;
    fs::rename(partial_, target_, ec);
    if (ec) throw InputError(shownPath(path_), "cannot put the replay in place: " + ec.message());
    placed_ = true;
}

void ReplayRecorder::add(const std::string& key) {
    std::string text;
    std::size_t length = lineLength_;
    appendReplayKey(text, length, replayKeyText(key));
    write(text);
    lineLength_ = length;
    place();
}

void ReplayRecorder::add(const KeyList& keys) {
    std::string text;
    std::size_t length = lineLength_;
    for (const std::string& k : keys) appendReplayKey(text, length, replayKeyText(k));
    if (text.empty()) return;
    write(text);
    lineLength_ = length;
    place();
}

}  // namespace vorx
