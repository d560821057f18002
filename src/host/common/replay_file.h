#pragma once
// Replay files: the seed of a run and every key the game took, as plain
// UTF-8 text that a person can read, mail and play again:
//
//   VORX replay 1
//   seed 3141592
//   created 2026-12-21T10:00:00Z
//   program vorx 0.1.0
//   # a comment
//   keys
//   o{Down}{Right}{Esc}sAnn{Enter}...
//
// The keys are in the script runner's key notation; line breaks among them
// are ignored, and the writer keeps each line to 76 characters, never
// splitting a key. The game is deterministic from its seed and its keys,
// so this is the whole run.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorx {

inline constexpr int kReplayVersion = 1;
inline constexpr std::size_t kReplayLineLength = 76;

// A replay that cannot be read or written. The message is one line that
// names the file and, for a bad file, the line: "FILE:LINE: what".
struct ReplayError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Replay {
    std::uint32_t seed = 0;
    std::string created;  // when it was recorded; empty when not given
    std::string program;  // the program and version that wrote it; may be empty
    // A room server's own line about the room the file is the log of (its
    // code and seats); empty in every other replay. Playing ignores it.
    std::string room;
    std::deque<std::string> keys;  // one string per key, as the keyboard gives them
};

// Reads the whole text of a replay; `name` is the file as messages show it.
// Besides seed, created and program, a header may hold one `room` line.
// Refuses, with the line: another first line, a later format version, a
// seed that is not a whole number in 0..4294967295, a header line it does
// not know, a header line given twice, an unknown key name, and a text
// without a `seed` or a `keys` line.
Replay parseReplay(std::string_view text, const std::string& name);
// Reads and parses a file; ReplayError also when it cannot be read.
Replay readReplayFile(const std::string& path);

// The notation of one key, as the replay writes it. Throws ReplayError for
// a key the notation cannot write in a replay (a line break, an extended
// key without a name).
std::string replayKeyText(const std::string& key);
// The whole file's text for `replay`.
std::string replayText(const Replay& replay);

// The time now in UTC, as the `created` line gives it.
std::string utcTimestamp();

// Keeps a replay file up to date while a run goes on: the header and the
// keys known so far are written when it opens, then every key is appended
// and flushed the moment it is added. Whatever ends the run (a crash, a
// closed window, a killed process), the file holds every key added until
// then and loads as a replay.
class ReplayRecorder {
public:
    // Creates (or truncates) the file; throws ReplayError when it cannot.
    ReplayRecorder(const std::string& path, const Replay& start);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Appends one key; throws ReplayError when it cannot be written.
    void add(const std::string& key);
    const std::string& path() const { return path_; }

private:
    void put(std::string_view text);

    std::string path_;
    std::FILE* file_ = nullptr;
    std::size_t lineLength_ = 0;
};

}  // namespace vorx
