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
// The first line names the format. Header lines follow, each a name and
// its value after one blank, until the line "keys"; blank lines and lines
// starting with "#" are comments. A name is a lower-case letter and then
// lower-case letters, digits and "-". seed (a whole number from 0 to
// 4294967295, required), created and program are the game's own; a line of
// any other name is kept as it is, so programs can add their own lines
// (a room's seats, say) without a new format. A value is printable text: no
// control characters (CR LF line ends are read as line ends).
//
// The keys are in the script runner's key notation; line breaks among them
// are ignored, even inside a key's name, and the writer keeps each line to
// 76 characters, never splitting a key. The game is deterministic from its
// seed and its keys, so this is the whole run. A replay holds at most
// kInputFileLimit (8 MiB) bytes, written or read; a real match's is a few
// kilobytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/input_error.h"
#include "host/common/input_file.h"
#include "host/common/key_list.h"

namespace vorx {

inline constexpr int kReplayVersion = 1;
inline constexpr std::size_t kReplayLineLength = 76;

// What the replay reader and writer throw, by the name their callers know.
using ReplayError = InputError;

// A header line of a name the game does not use itself.
struct ReplayHeaderLine {
    std::string name, value;
    bool operator==(const ReplayHeaderLine&) const = default;
};

struct Replay {
    std::uint32_t seed = 0;
    std::string created;  // when it was recorded; empty when not given
    std::string program;  // the program and version that wrote it; may be empty
    std::vector<ReplayHeaderLine> otherLines;  // in the order read, written after the game's own
    KeyList keys;  // as the keyboard gives them
    bool operator==(const Replay&) const = default;
};

// Reads the whole text of a replay; `name` is the file as messages show it.
// Refuses, with the line: a byte-order mark, another first line, a later
// format version, a seed that is not a whole number in 0..4294967295, a
// line that is no header line, a header value that is not printable, one
// of the game's header lines given twice, an unknown key name, a text
// without a `seed` or a `keys` line, and a text over the size limit.
Replay parseReplay(std::string_view text, const std::string& name);
// Reads (see readInputFile) and parses a file.
Replay readReplayFile(const std::string& path, const WaitNotice& notice = {});

// The notation of one key, as the replay writes it. Throws InputError for
// a key the notation cannot write in a replay (a line feed, an extended
// key without a name).
std::string replayKeyText(const std::string& key);
// The whole file's text for `replay`. Throws InputError for a key as
// replayKeyText does, for a header the reader would not read back the
// same (a name of the wrong form, a value that is not printable), and for a
// text past the reader's size limit.
std::string replayText(const Replay& replay);
// The lines before the keys, "keys" included.
std::string replayHeaderText(const Replay& replay);

// Adds one key's text to the key lines, starting a new line where the
// current one (`lineLength` characters so far) would grow past the longest
// allowed.
void appendReplayKey(std::string& out, std::size_t& lineLength, const std::string& keyText);

// The time now in UTC, as the `created` line gives it.
std::string utcTimestamp();

}  // namespace vorx
