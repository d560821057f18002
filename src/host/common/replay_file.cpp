#include "host/common/replay_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>

#include "host/common/key_notation.h"

namespace vorx {

namespace {

const std::string kFirstLine = "VORX replay " + std::to_string(kReplayVersion);

[[noreturn]] void refuse(const std::string& name, int line, const std::string& what) {
    throw ReplayError(name + ":" + std::to_string(line) + ": " + what);
}

// A piece of a line as a message may quote it: control bytes made visible,
// and not too long to read.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char ch : s.substr(0, 40)) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        } else {
            out.push_back(ch);
        }
    }
    if (s.size() > 40) out += "...";
    return out + "\"";
}

// "VORX replay N": the number when the line has that shape, else -1.
long formatVersion(std::string_view line) {
    const std::string_view prefix = "VORX replay ";
    if (line.substr(0, prefix.size()) != prefix) return -1;
    std::string_view digits = line.substr(prefix.size());
    long v = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (digits.empty() || digits.front() == '-' || ec != std::errc{} || ptr != digits.data() + digits.size()) return -1;
    return v;
}

std::uint32_t seedValue(std::string_view text, const std::string& name, int line) {
    bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digitsOnly) refuse(name, line, "the seed must be a whole number from 0 to 4294967295, not " + quoted(text));
    std::uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || ptr != text.data() + text.size())
        refuse(name, line, "the seed " + quoted(text) + " is out of range (0 to 4294967295)");
    return v;
}

// The message of the notation's reader without its own prefix: the file
// and line take its place.
std::string keyProblem(const std::exception& e) {
    std::string what = e.what();
    const std::string prefix = "key script: ";
    if (what.rfind(prefix, 0) == 0) what.erase(0, prefix.size());
    return what;
}

}  // namespace

Replay parseReplay(std::string_view text, const std::string& name) {
    Replay replay;
    bool seenSeed = false, seenCreated = false, seenProgram = false, seenRoom = false, inKeys = false;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // A file that went through a system with CR LF line ends still reads.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (inKeys) {
            try {
                std::deque<std::string> keys = parseKeyNotation(line);
                replay.keys.insert(replay.keys.end(), keys.begin(), keys.end());
            } catch (const std::exception& e) {
                refuse(name, lineNumber, keyProblem(e));
            }
            continue;
        }
        if (lineNumber == 1) {
            long version = formatVersion(line);
            if (version > kReplayVersion)
                refuse(name, 1, "the replay is of format " + std::to_string(version) +
                                    ", written by a later version of the game; this one reads format " +
                                    std::to_string(kReplayVersion));
            if (line != kFirstLine) refuse(name, 1, "not a VORX replay: the first line must be \"" + kFirstLine + "\"");
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        std::size_t space = line.find(' ');
        std::string_view word = line.substr(0, space);
        std::string_view value = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        auto once = [&](bool& seen) {
            if (seen) refuse(name, lineNumber, "the " + std::string(word) + " line is given twice");
            seen = true;
        };
        if (word == "seed") {
            once(seenSeed);
            replay.seed = seedValue(value, name, lineNumber);
        } else if (word == "created") {
            once(seenCreated);
            replay.created = value;
        } else if (word == "program") {
            once(seenProgram);
            replay.program = value;
        } else if (word == "room") {
            once(seenRoom);
            replay.room = value;
        } else if (line == "keys") {
            if (!seenSeed) refuse(name, lineNumber, "no seed line before the keys");
            inKeys = true;
        } else {
            refuse(name, lineNumber, "unknown header line " + quoted(line) +
                                         " (known: seed, created, program, room, # comments, keys)");
        }
    }
    if (lineNumber == 0) refuse(name, 1, "the file is empty, not a VORX replay");
    if (!inKeys) refuse(name, lineNumber, "the file ends without a keys line");
    return replay;
}

Replay readReplayFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw ReplayError("cannot read " + path + ": " + std::strerror(errno));
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    bool failed = std::ferror(f) != 0;
    std::string why = failed ? std::strerror(errno) : "";
    std::fclose(f);
    if (failed) throw ReplayError("cannot read " + path + ": " + why);
    return parseReplay(bytes, path);
}

std::string replayKeyText(const std::string& key) {
    // Line breaks among the keys are skipped when they are read back.
    if (key == "\n") throw ReplayError("a replay cannot hold a line feed key (code 10)");
    try {
        return writeKeyNotation({key});
    } catch (const std::invalid_argument& e) {
        throw ReplayError(std::string("a replay cannot hold the key: ") + e.what());
    }
}

namespace {

std::string header(const Replay& r) {
    std::string out = kFirstLine + "\nseed " + std::to_string(r.seed) + "\n";
    if (!r.created.empty()) out += "created " + r.created + "\n";
    if (!r.program.empty()) out += "program " + r.program + "\n";
    if (!r.room.empty()) out += "room " + r.room + "\n";
    return out + "keys\n";
}

// Adds one key's text to the key lines, starting a new line where this one
// would grow past the longest allowed.
void appendKey(std::string& out, std::size_t& lineLength, const std::string& text) {
    if (lineLength > 0 && lineLength + text.size() > kReplayLineLength) {
        out += '\n';
        lineLength = 0;
    }
    out += text;
    lineLength += text.size();
}

}  // namespace

std::string replayText(const Replay& replay) {
    std::string out = header(replay);
    std::size_t lineLength = 0;
    for (const std::string& k : replay.keys) appendKey(out, lineLength, replayKeyText(k));
    if (lineLength > 0) out += '\n';
    return out;
}

std::string utcTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buf;
}

ReplayRecorder::ReplayRecorder(const std::string& path, const Replay& start) : path_(path) {
    // Every key is checked before the file is touched, so a replay that
    // cannot be written leaves any older file as it was.
    std::string text = header(start);
    for (const std::string& k : start.keys) appendKey(text, lineLength_, replayKeyText(k));
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw ReplayError("cannot write " + path + ": " + std::strerror(errno));
    put(text);
}

ReplayRecorder::~ReplayRecorder() {
    if (!file_) return;
    if (lineLength_ > 0) std::fputc('\n', file_);
    std::fclose(file_);
}

void ReplayRecorder::put(std::string_view text) {
    // Written through to the system at once: a process that dies later
    // loses none of it.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0)
        throw ReplayError("cannot write " + path_ + ": " + std::strerror(errno));
}

void ReplayRecorder::add(const std::string& key) {
    std::string text;
    std::size_t length = lineLength_;
    appendKey(text, length, replayKeyText(key));
    put(text);
    lineLength_ = length;
}

}  // namespace vorx
