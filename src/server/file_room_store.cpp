#include "server/file_room_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "host/common/version.h"
#include "server/server_log.h"

namespace vorx::server {

namespace fs = std::filesystem;

namespace {

const std::string kFreeSeat(64, '-');
// Threads that write and sync keys: a few rooms' syncs at once reach the
// disk as one.
constexpr int kWriters = 4;
constexpr const char* kSuffix = ".replay";

std::string seatsText(const std::array<std::string, kSeats>& hashes) {
    std::string out;
    for (int s = 0; s < kSeats; ++s) {
        const std::string& h = hashes[static_cast<std::size_t>(s)];
        out += (s ? " " : "") + std::to_string(s + 1) + "=" + (h.empty() ? kFreeSeat : h);
    }
    return out;
}

bool isHex(std::string_view text, std::size_t digits) {
    return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// write() may take only part of the text, so the rest is offered again until none is left. An
// interrupted call is repeated, and a result of 0 counts as failure so that the loop cannot run
// for ever.
void writeAll(int fd, std::string_view text, const std::string& path) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw StoreError(systemError("cannot write", path));
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Writes `text` as the file at `path`: whole under another name, then
// renamed over it, so that the file is the old one or the new one, never
// part of either. `sync`: on the disk before this returns.
void writeWhole(const std::string& path, std::string_view text, bool sync) {
    std::string part = path + ".part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw StoreError(systemError("cannot write", part));
    try {
        writeAll(fd, text, part);
        if (sync && ::fdatasync(fd) != 0) throw StoreError(systemError("cannot sync", part));
    } catch (...) {
        ::close(fd);
        ::unlink(part.c_str());
        throw;
    }
    ::close(fd);
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(part.c_str());
        errno = saved;
        throw StoreError(systemError("cannot write", path));
    }
    if (!sync) return;
    // The rename itself is the folder's to keep.
    int dir = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// More than the longest text one key is written as ({CtrlRight}), with a
// line break before it.
constexpr std::size_t kLongestKeyText = 16;

// How many bytes at the end of a room file's text are part of a key whose
// write was cut off: a "{" never closed, or the first bytes of a UTF-8
// character (the writer writes only whole characters). 0 when it ends in a
// whole key, or is spoilt some other way (which its reader then says).
std::size_t tornTail(std::string_view text) {
    std::size_t keys = text.find("\nkeys\n");
    if (keys == std::string_view::npos) return 0;
    std::string_view tail = text.substr(keys + 6);
    KeyList read;
    KeyNotationError error;
    if (!readKeyNotation(tail, true, read, error)) {
        bool unclosed = tail.find('}', error.at) == std::string_view::npos;
        return unclosed && tail.size() - error.at <= kLongestKeyText ? tail.size() - error.at : 0;
    }
    // A lead byte of UTF-8 among the last three without all the bytes it
    // needs after it.
    for (std::size_t back = 1; back <= 3 && back <= tail.size(); ++back) {
        auto b = static_cast<unsigned char>(tail[tail.size() - back]);
        if ((b & 0xC0) == 0x80) continue;
        std::size_t needs = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return needs > back ? back : 0;
    }
    return 0;
}

// The offset of the seat hashes in a room file's text; -1 when it has no
// room line.
long seatsOffsetIn(const std::string& text) {
    std::size_t line = text.find("\nroom ");
    if (line == std::string::npos) return -1;
    std::size_t seats = text.find(" 1=", line + 1);
    std::size_t end = text.find('\n', line + 1);
    // A " 1=" found after the line's end belongs to some later line. In "x\nroom ab listed 1=" the
    // match is at 16, and the offset returned is 17, that of the digit.
    if (seats == std::string::npos || seats > end) return -1;
    return static_cast<long>(seats + 1);
}

}  // namespace

FileRoomStore::FileRoomStore(std::string folder, SyncMode sync) : folder_(std::move(folder)), sync_(sync) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec || !fs::is_directory(folder_))
        throw StoreError("cannot make the data folder " + folder_ + ": " + (ec ? ec.message() : "not a folder"));
    if (sync_ == SyncMode::Interval) syncer_ = std::thread([this] { syncLoop(); });
    if (sync_ == SyncMode::EveryKey)
        for (int i = 0; i < kWriters; ++i) writers_.emplace_back([this] { writeLoop(); });
}

FileRoomStore::~FileRoomStore() {
    stop();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (syncer_.joinable()) syncer_.join();
    syncDirty();
}

std::string FileRoomStore::pathOf(const std::string& code) const { return (fs::path(folder_) / (code + kSuffix)).string(); }

// readRoomLine() takes apart what this puts together, so the two must change together.
std::string FileRoomStore::roomLine(const RoomRecord& room) {
    return room.code + (room.listed ? " listed " : " unlisted ") + seatsText(room.tokenHashes);
}

void FileRoomStore::readRoomLine(const std::string& line, RoomRecord& room) {
    std::vector<std::string> words;
    // Running up to and including the line's size turns a trailing space into an empty last word:
    // "a b " gives three words. Doubled spaces do the same, so the count below refuses both.
    for (std::size_t i = 0; i <= line.size();) {
        std::size_t space = line.find(' ', i);
        if (space == std::string::npos) space = line.size();
        words.push_back(line.substr(i, space - i));
        i = space + 1;
    }
    if (words.size() != 2 + kSeats) throw StoreError("the room line needs a code, a listing and 4 seats");
    if (!isHex(words[0], 16)) throw StoreError("the room code must be 16 lowercase hex digits");
    if (words[1] != "listed" && words[1] != "unlisted") throw StoreError("the listing must be listed or unlisted");
    room.code = words[0];
    room.listed = words[1] == "listed";
    for (int s = 0; s < kSeats; ++s) {
        const std::string& w = words[static_cast<std::size_t>(2 + s)];
        std::string prefix = std::to_string(s + 1) + "=";
        // The min() keeps substr() from throwing on a word shorter than the prefix; the test on
        // the next line then refuses it.
        std::string hash = w.substr(std::min(w.size(), prefix.size()));
        if (w.rfind(prefix, 0) != 0 || (hash != kFreeSeat && !isHex(hash, 64)))
            throw StoreError("seat " + std::to_string(s + 1) + " must be " + prefix + " and 64 hex digits or dashes");
        room.tokenHashes[static_cast<std::size_t>(s)] = hash == kFreeSeat ? "" : hash;
    }
}

FileRoomStore::FileState& FileRoomStore::stateOf(const std::string& code) {
    std::lock_guard lock(mutex_);
    auto it = files_.find(code);
    if (it == files_.end()) throw StoreError("no room " + code + " in the store");
    return *it->second;
}

void FileRoomStore::track(const std::string& code, const RoomFile& file) {
    FileState* state;
    {
        std::lock_guard lock(mutex_);
        std::unique_ptr<FileState>& slot = files_[code];
        if (!slot) slot = std::make_unique<FileState>();
        state = slot.get();
    }
    std::lock_guard lock(state->mutex);
    state->length = file.length;
    state->lineLength = file.lineLength;
    state->seatsOffset = file.seatsOffset;
    state->torn = false;
}

void FileRoomStore::written(const std::string& code, int fd, const std::string& path) {
    if (sync_ == SyncMode::EveryKey) {
        if (::fdatasync(fd) != 0) throw StoreError(systemError("cannot sync", path));
        return;
    }
    std::lock_guard lock(mutex_);
    dirty_.insert(code);
}

void FileRoomStore::appendKeyThen(const std::string& code, const std::string& key, int seat,
                                  std::function<void(const std::string& error)> kept) {
    {
        std::lock_guard lock(jobsMutex_);
        if (!writers_.empty() && !writersStopping_) {
            jobs_.push_back({code, key, seat, std::move(kept)});
            work_.notify_one();
            return;
        }
    }
    RoomStore::appendKeyThen(code, key, seat, std::move(kept));
}

void FileRoomStore::writeLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobsMutex_);
            work_.wait(lock, [this] { return writersStopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and every key handed over is written
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::string error;
        try {
            appendKey(job.code, job.key, job.seat);
        } catch (const std::exception& e) {
            error = e.what();
        }
        try {
            job.kept(error);
        } catch (const std::exception& e) {
            logLine(std::string("room ") + job.code + ": a kept key's answer failed: " + e.what());
        }
    }
}

void FileRoomStore::stop() {
    {
        std::lock_guard lock(jobsMutex_);
        writersStopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : writers_)
        if (t.joinable()) t.join();
}

void FileRoomStore::syncLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
        lock.unlock();
        syncDirty();
        lock.lock();
    }
}

void FileRoomStore::syncDirty() {
    std::set<std::string> dirty;
    {
        std::lock_guard lock(mutex_);
        dirty.swap(dirty_);
    }
    for (const std::string& code : dirty) {
        int fd = ::open(pathOf(code).c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) continue;  // renamed meanwhile: the rename synced it
        ::fdatasync(fd);
        ::close(fd);
    }
}

void FileRoomStore::create(const RoomRecord& room) {
    Replay start;
    start.seed = room.seed;
    start.created = room.created;
    start.program = "vorx-server " + std::string(kVersion);
    start.otherLines.push_back({"room", roomLine(room)});
    std::string text;
    try {
        text = replayText(start);
        for (const std::string& k : room.keys) replayKeyText(k);
    } catch (const ReplayError& e) {
        throw StoreError(e.what());
    }
    // Written whole under another name first, so that a server killed now
    // leaves no half a header under the room's name.
    writeWhole(pathOf(room.code), text, sync_ == SyncMode::EveryKey);
    RoomFile file;
    file.length = text.size();
    file.seatsOffset = seatsOffsetIn(text);
    track(room.code, file);
    {
        std::lock_guard lock(mutex_);
        if (kept_) ++*kept_;
    }
    for (const std::string& k : room.keys) appendKey(room.code, k, 0);
}

// A replay file holds no seats: replaying the keys tells whose each was.
void FileRoomStore::appendKey(const std::string& code, const std::string& key, int /*seat*/) {
    FileState& state = stateOf(code);
    std::string text;
    try {
        text = replayKeyText(key);
    } catch (const ReplayError& e) {
        throw StoreError(e.what());
    }
    std::lock_guard lock(state.mutex);
    const std::size_t keyLength = text.size();
    std::size_t lineLength = state.lineLength;
    if (lineLength > 0 && lineLength + text.size() > kReplayLineLength) {
        text.insert(0, "\n");
        lineLength = 0;
    }
    // Past the reader's limit the file would no longer be a room anyone
    // can watch, nor one the server brings back.
    if (state.length + text.size() > kInputFileLimit)
        throw StoreError("the room's file is full: a replay holds at most 8 MiB, so it takes no more keys");
    std::string path = pathOf(code);
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw StoreError(systemError("cannot append to", path));
    auto off = static_cast<off_t>(state.length);
    try {
        // What an earlier failed write left after the last whole key goes
        // first; until it can, the room takes no key.
        if (state.torn) {
            if (::ftruncate(fd, off) != 0)
                throw StoreError(systemError("cannot cut back the last failed write of", path));
            state.torn = false;
        }
        std::string_view rest = text;
        while (!rest.empty()) {
            ssize_t n = ::pwrite(fd, rest.data(), rest.size(), off);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw StoreError(systemError("cannot write", path));
            rest.remove_prefix(static_cast<std::size_t>(n));
            off += n;
        }
        written(code, fd, path);
    } catch (const StoreError&) {
        // Cut back to the last whole key, so that the file stays a replay
        // and the next key follows the last one kept.
        int saved = errno;
        if (::ftruncate(fd, static_cast<off_t>(state.length)) != 0) state.torn = true;
        ::close(fd);
        errno = saved;
        throw;
    }
    ::close(fd);
    state.length += text.size();
    state.lineLength = lineLength + keyLength;
}

void FileRoomStore::saveSeats(const std::string& code, const std::array<std::string, kSeats>& tokenHashes) {
    FileState& state = stateOf(code);
    std::string path = pathOf(code);
    std::lock_guard lock(state.mutex);
    if (state.seatsOffset < 0) throw StoreError(path + " has no room line for the seats");
    std::string seats = seatsText(tokenHashes);
    // The whole file anew, renamed over the old one: a write that fails
    // or a machine that stops meanwhile leaves the old file as it was.
    std::string text(state.length, '\0');
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw StoreError(systemError("cannot read", path));
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    int saved = errno;
    ::close(fd);
    errno = saved;
    if (got != text.size()) throw StoreError(systemError("cannot read", path));
    auto at = static_cast<std::size_t>(state.seatsOffset);
    if (at + seats.size() > text.size()) throw StoreError(path + " has no room line for the seats");
    text.replace(at, seats.size(), seats);
    writeWhole(path, text, sync_ == SyncMode::EveryKey);
    state.torn = false;
}

RoomFile FileRoomStore::readRoomFile(const std::string& text, const std::string& name) {
    RoomFile file;
    file.cut = tornTail(text);
    file.length = text.size() - file.cut;
    std::string_view kept(text.data(), file.length);
    // One key's write is torn at most: more is no torn write.
    if (file.cut > 0 && tornTail(kept) > 0) throw StoreError(name + ": it ends in bytes that are no key");
    Replay replay;
    try {
        replay = parseReplay(kept, name);
    } catch (const ReplayError& e) {
        throw StoreError(e.what());
    }
    RoomRecord& room = file.room;
    const std::string* line = nullptr;
    for (const ReplayHeaderLine& h : replay.otherLines) {
        if (h.name != "room") continue;
        if (line) throw StoreError(name + ": the room line is given twice");
        line = &h.value;
    }
    if (!line) throw StoreError(name + ": not a room's file (it has no room line)");
    try {
        readRoomLine(*line, room);
    } catch (const StoreError& e) {
        throw StoreError(name + ": " + e.what());
    }
    room.seed = replay.seed;
    room.created = replay.created;
    room.keys.assign(replay.keys.begin(), replay.keys.end());
    std::size_t lastBreak = kept.rfind('\n');
    file.lineLength = lastBreak == std::string::npos ? kept.size() : kept.size() - lastBreak - 1;
    // A header ends with "keys\n": the first key starts a line.
    if (room.keys.empty()) file.lineLength = 0;
    file.seatsOffset = seatsOffsetIn(std::string(kept));
    return file;
}

RoomRecord FileRoomStore::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) throw StoreError("cannot read " + path);
    RoomFile file = readRoomFile(text, path);
    if (fs::path(path).stem().string() != file.room.code)
        throw StoreError(path + ": the room line names another room, " + file.room.code);
    if (file.cut > 0) {
        // The machine stopped in the middle of a key's write: the key was
        // never echoed, so the room is what comes before it.
        if (::truncate(path.c_str(), static_cast<off_t>(file.length)) != 0)
            throw StoreError(systemError("cannot cut back the torn end of", path));
        logLine("room " + file.room.code + ": its file ended in part of a key (" + std::to_string(file.cut) +
                " bytes); cut back to its last whole key, key " + std::to_string(file.room.keys.size()));
    }
    track(file.room.code, file);
    return std::move(file.room);
}

std::vector<RoomRecord> FileRoomStore::loadAll(std::vector<std::string>& problems) {
    std::vector<RoomRecord> rooms;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, ec)) {
        std::string path = entry.path().string();
        if (entry.path().extension() != kSuffix || !entry.is_regular_file()) continue;
        try {
            rooms.push_back(read(path));
        } catch (const std::exception& e) {
            problems.push_back(e.what());
        }
    }
    if (ec) problems.push_back("cannot read the data folder " + folder_ + ": " + ec.message());
    return rooms;
}

// Only a code the server makes names a file: nothing a client sends
// reaches the folder's other files.
std::optional<RoomRecord> FileRoomStore::load(const std::string& code) {
    if (!isHex(code, 16)) return std::nullopt;
    const std::string path = pathOf(code);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    try {
        RoomRecord room = read(path);
        ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
        return room;
    } catch (const StoreError&) {
        throw;
    } catch (const std::exception& e) {
        throw StoreError(path + ": " + e.what());
    }
}

bool FileRoomStore::has(const std::string& code) {
    std::error_code ec;
    return isHex(code, 16) && fs::exists(pathOf(code), ec);
}

void FileRoomStore::release(const std::string& code) {
    std::lock_guard lock(mutex_);
    files_.erase(code);
}

std::optional<std::size_t> FileRoomStore::roomsKept() {
    {
        std::lock_guard lock(mutex_);
        if (kept_) return kept_;
    }
    std::size_t n = 0;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, ec))
        n += entry.path().extension() == kSuffix;
    std::lock_guard lock(mutex_);
    if (!kept_) kept_ = n;
    return kept_;
}

std::vector<std::string> FileRoomStore::removeUntouched(std::chrono::system_clock::duration age,
                                                        const std::function<bool(const std::string&)>& inUse) {
    std::vector<std::string> removed;
    const auto before = fs::file_time_type::clock::now() - age;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, ec)) {
        std::error_code e;
        if (entry.path().extension() != kSuffix || !entry.is_regular_file(e)) continue;
        const std::string code = entry.path().stem().string();
        if (!isHex(code, 16) || entry.last_write_time(e) >= before || e || inUse(code)) continue;
        if (!fs::remove(entry.path(), e) || e) continue;
        removed.push_back(code);
    }
    std::lock_guard lock(mutex_);
    for (const std::string& code : removed) {
        files_.erase(code);
        if (kept_ && *kept_ > 0) --*kept_;
    }
    return removed;
}

}  // namespace vorx::server
