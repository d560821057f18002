#include "server/file_room_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/common/replay_file.h"
#include "host/common/version.h"

namespace vorx::server {

namespace fs = std::filesystem;

namespace {

const std::string kFreeSeat(64, '-');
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

void writeAll(int fd, std::string_view text, const std::string& path) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw StoreError(systemError("cannot write", path));
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The offset of the seat hashes in a room file's text; -1 when it has no
// room line.
long seatsOffsetIn(const std::string& text) {
    std::size_t line = text.find("\nroom ");
    if (line == std::string::npos) return -1;
    std::size_t seats = text.find(" 1=", line + 1);
    std::size_t end = text.find('\n', line + 1);
    if (seats == std::string::npos || seats > end) return -1;
    return static_cast<long>(seats + 1);
}

}  // namespace

FileRoomStore::FileRoomStore(std::string folder) : folder_(std::move(folder)) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec || !fs::is_directory(folder_))
        throw StoreError("cannot make the data folder " + folder_ + ": " + (ec ? ec.message() : "not a folder"));
}

std::string FileRoomStore::pathOf(const std::string& code) const { return (fs::path(folder_) / (code + kSuffix)).string(); }

std::string FileRoomStore::roomLine(const RoomRecord& room) {
    return room.code + (room.listed ? " listed " : " unlisted ") + seatsText(room.tokenHashes);
}

void FileRoomStore::readRoomLine(const std::string& line, RoomRecord& room) {
    std::vector<std::string> words;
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
        std::string hash = w.substr(std::min(w.size(), prefix.size()));
        if (w.rfind(prefix, 0) != 0 || (hash != kFreeSeat && !isHex(hash, 64)))
            throw StoreError("seat " + std::to_string(s + 1) + " must be " + prefix + " and 64 hex digits or dashes");
        room.tokenHashes[static_cast<std::size_t>(s)] = hash == kFreeSeat ? "" : hash;
    }
}

FileRoomStore::Open& FileRoomStore::openOf(const std::string& code) {
    std::lock_guard lock(mutex_);
    auto it = files_.find(code);
    if (it == files_.end()) throw StoreError("no room " + code + " in the store");
    return it->second;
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
    std::string path = pathOf(room.code), part = path + ".part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw StoreError(systemError("cannot write", part));
    try {
        writeAll(fd, text, part);
    } catch (...) {
        ::close(fd);
        ::unlink(part.c_str());
        throw;
    }
    ::close(fd);
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        ::unlink(part.c_str());
        throw StoreError(systemError("cannot write", path));
    }
    {
        std::lock_guard lock(mutex_);
        files_[room.code] = Open{0, seatsOffsetIn(text)};
        if (kept_) ++*kept_;
    }
    for (const std::string& k : room.keys) appendKey(room.code, k, 0);
}

// A replay file holds no seats: replaying the keys tells whose each was.
void FileRoomStore::appendKey(const std::string& code, const std::string& key, int /*seat*/) {
    Open& open = openOf(code);
    std::string text;
    try {
        text = replayKeyText(key);
    } catch (const ReplayError& e) {
        throw StoreError(e.what());
    }
    std::size_t length = open.lineLength;
    if (length > 0 && length + text.size() > kReplayLineLength) {
        text.insert(0, "\n");
        length = 0;
    }
    std::string path = pathOf(code);
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) throw StoreError(systemError("cannot append to", path));
    try {
        writeAll(fd, text, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    open.lineLength = length + replayKeyText(key).size();
}

void FileRoomStore::saveSeats(const std::string& code, const std::array<std::string, kSeats>& tokenHashes) {
    Open& open = openOf(code);
    std::string path = pathOf(code);
    if (open.seatsOffset < 0) throw StoreError(path + " has no room line for the seats");
    std::string text = seatsText(tokenHashes);
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw StoreError(systemError("cannot write", path));
    ssize_t n = ::pwrite(fd, text.data(), text.size(), open.seatsOffset);
    int saved = errno;
    ::close(fd);
    errno = saved;
    if (n != static_cast<ssize_t>(text.size())) throw StoreError(systemError("cannot write", path));
}

RoomRecord FileRoomStore::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) throw StoreError("cannot read " + path);
    Replay replay = parseReplay(text, path);
    RoomRecord room;
    const std::string* line = nullptr;
    for (const ReplayHeaderLine& h : replay.otherLines) {
        if (h.name != "room") continue;
        if (line) throw StoreError(path + ": the room line is given twice");
        line = &h.value;
    }
    if (!line) throw StoreError(path + ": not a room's file (it has no room line)");
    try {
        readRoomLine(*line, room);
    } catch (const StoreError& e) {
        throw StoreError(path + ": " + e.what());
    }
    if (fs::path(path).stem().string() != room.code)
        throw StoreError(path + ": the room line names another room, " + room.code);
    room.seed = replay.seed;
    room.created = replay.created;
    room.keys.assign(replay.keys.begin(), replay.keys.end());
    std::size_t lastBreak = text.rfind('\n');
    std::size_t lineLength = lastBreak == std::string::npos ? text.size() : text.size() - lastBreak - 1;
    // A header ends with "keys\n": the first key starts a line.
    if (room.keys.empty()) lineLength = 0;
    {
        std::lock_guard lock(mutex_);
        files_[room.code] = Open{lineLength, seatsOffsetIn(text)};
    }
    return room;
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
