/*
 * Turns replay text into a Replay and back, with the reader and the writer holding to the same
 * header rules so that written text reads back equal. Reading goes from the file's bytes through
 * the first line and the header lines to the keys line, where everything left is handed to the key
 * notation reader in one piece. Writing builds the header first, then adds key texts one by one,
 * with the caller holding the text and the length of its current line. Nothing is shared between
 * calls but constants, and bad input leaves by an InputError.
 */
#include "host/common/replay_file.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include "host/common/input_quote.h"
#include "host/common/key_notation.h"
#include "host/common/utf8.h"

namespace vorx {

namespace {

const std::string kFirstLine = "VORX replay " + std::to_string(kReplayVersion);

// Being noreturn lets parseReplay end on a call to this without returning a Replay.
[[noreturn]] void refuse(const std::string& name, int line, const std::string& what) {
    throw InputError(name, line, what);
}

// The number of "VORX replay N" when N is a format after this one, however
// long; empty otherwise.
std::string_view laterVersion(std::string_view line) {
    const std::string_view prefix = "VORX replay ";
    if (line.substr(0, prefix.size()) != prefix) return {};
    std::string_view digits = line.substr(prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return {};
    // Leading zeros are dropped before comparing: "007" leaves "7", and "000" leaves nothing,
    // which is not later. Two or more digits left count as later without being converted, so no
    // number is too long; this holds while kReplayVersion is a single digit.
    std::string_view value = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    bool later = value.size() > 1 || (value.size() == 1 && value[0] - '0' > kReplayVersion);
    return later ? digits : std::string_view{};
}

void checkFirstLine(std::string_view line, const std::string& name) {
    // The particular faults are tested before the plain comparison below, which would refuse them
    // all with a message that tells less.
    if (line.substr(0, 3) == "\xEF\xBB\xBF")
        refuse(name, 1, "the file starts with a byte-order mark (bytes EF BB BF); a replay is UTF-8 without one");
    if (line.substr(0, 2) == "\xFF\xFE" || line.substr(0, 2) == "\xFE\xFF")
        refuse(name, 1, "the file is UTF-16 text (it starts with a byte-order mark); a replay is UTF-8");
    if (std::string_view later = laterVersion(line); !later.empty())
        refuse(name, 1, "the replay is of format " + showInput(later) +
                            ", written by a later version of the game; this one reads format " +
                            std::to_string(kReplayVersion));
    if (line != kFirstLine) refuse(name, 1, "not a VORX replay: the first line must be \"" + kFirstLine + "\"");
}

std::uint32_t seedValue(std::string_view text, const std::string& name, int line) {
    bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digitsOnly)
        refuse(name, line, "the seed must be a whole number from 0 to 4294967295, not " + quoteInput(text));
    std::uint32_t v = 0;
    // With only digits left, this can fail only by overflow: 4294967295 passes and 4294967296 is
    // refused. Leading zeros are accepted, so "007" is 7.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || ptr != text.data() + text.size())
        refuse(name, line, "the seed " + quoteInput(text) + " is out of range (0 to 4294967295)");
    return v;
}

// A lower-case letter, then lower-case letters, digits and "-".
bool isHeaderName(std::string_view word) {
    if (word.empty() || word[0] < 'a' || word[0] > 'z') return false;
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

std::string valueProblem(std::string_view word, std::string_view value) {
    return "the " + showInput(word) + " value " + quoteInput(value) +
           " holds a control character; a header value is printable text";
}

}  // namespace

Replay parseReplay(std::string_view text, const std::string& name) {
    if (text.size() > kInputFileLimit) refuse(name, 0, inputLimitProblem("replay"));
    Replay replay;
    bool seenSeed = false, seenCreated = false, seenProgram = false;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // After a last line without a line feed this is text.size() + 1. The loop then ends, and
        // the keys branch must compare it with the size first, since substr throws for a start
        // past the end.
        start = end + 1;
        ++lineNumber;
        // A file that went through a system with CR LF line ends still reads.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (lineNumber == 1) {
            checkFirstLine(line, name);
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        // Only the first blank separates: "seed  5" gives the value " 5", which seedValue refuses.
        // Without a blank the whole line is the name and the value is empty.
        std::size_t space = line.find(' ');
        std::string_view word = line.substr(0, space);
        std::string_view value = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        if (!isHeaderName(word))
            refuse(name, lineNumber, "not a header line: " + quoteInput(line) +
                                         " (a header line is a lower-case name and its value, as \"seed 5\")");
        if (!isPrintableText(value)) refuse(name, lineNumber, valueProblem(word, value));
        auto once = [&](bool& seen) {
            if (seen) refuse(name, lineNumber, "the " + std::string(word) + " line is given twice");
            seen = true;
        };
        if (word == "keys") {
            if (space != std::string_view::npos) refuse(name, lineNumber, "the keys line takes no value");
            if (!seenSeed) refuse(name, lineNumber, "no seed line before the keys");
            // The rest of the text is keys, whatever its lines hold.
            std::string_view keys = start < text.size() ? text.substr(start) : std::string_view{};
            KeyNotationError error;
            if (!readKeyNotation(keys, true, replay.keys, error))
                refuse(name, lineNumber + lineAt(keys, error.at), error.problem + error.hint);
            return replay;
        }
        if (word == "seed") {
            once(seenSeed);
            replay.seed = seedValue(value, name, lineNumber);
        } else if (word == "created") {
            once(seenCreated);
            replay.created = value;
        } else if (word == "program") {
            once(seenProgram);
            replay.program = value;
        } else {
            // Unlike the game's own lines, these may repeat a name; each one is kept.
            replay.otherLines.push_back({std::string(word), std::string(value)});
        }
    }
    if (lineNumber == 0) refuse(name, 1, "the file is empty, not a VORX replay");
    refuse(name, lineNumber, "the file ends without a keys line");
}

Replay readReplayFile(const std::string& path, const WaitNotice& notice) {
    return parseReplay(readInputFile(path, "replay", notice), shownPath(path));
}

std::string replayKeyText(const std::string& key) {
    // Line breaks among the keys are skipped when they are read back.
    if (key == "\n") throw InputError("a replay cannot hold a line feed key (code 10)");
    return writeKeyNotation({key});
}

std::string replayHeaderText(const Replay& r) {
    std::string out = kFirstLine + "\nseed " + std::to_string(r.seed) + "\n";
    auto line = [&](const std::string& word, const std::string& value) {
        // A "keys" line here would end the header early, and a second "seed" would be refused on
        // reading.
        if (!isHeaderName(word) || word == "keys" || word == "seed")
            throw InputError("a replay cannot hold a header line named " + quoteInput(word));
        if (!isPrintableText(value)) throw InputError("a replay cannot hold " + valueProblem(word, value));
        // An empty value is written without the blank, and reads back as empty.
        out += value.empty() ? word + "\n" : word + " " + value + "\n";
    };
    if (!r.created.empty()) line("created", r.created);
    if (!r.program.empty()) line("program", r.program);
    for (const ReplayHeaderLine& other : r.otherLines) {
        // The game's own lines are read as its own, not kept as others.
        if (other.name == "created" || other.name == "program")
            throw InputError("a replay cannot hold a second " + other.name + " line");
        line(other.name, other.value);
    }
    return out + "keys\n";
}

void appendReplayKey(std::string& out, std::size_t& lineLength, const std::string& keyText) {
    // A line of 70 takes "{Down}" and reaches 76; one of 71 is broken first. The test for 0 keeps
    // a key text longer than a line from leaving an empty line before it. Lengths are bytes, so a
    // character of two UTF-8 bytes counts as 2.
    if (lineLength > 0 && lineLength + keyText.size() > kReplayLineLength) {
        out += '\n';
        lineLength = 0;
    }
    out += keyText;
    lineLength += keyText.size();
}

std::string replayText(const Replay& replay) {
    std::string out = replayHeaderText(replay);
    std::size_t lineLength = 0;
    for (const std::string& k : replay.keys) {
        appendReplayKey(out, lineLength, replayKeyText(k));
        // Keys read from a file may take more bytes written than read (a
        // raw backspace is written {Bksp}): what the reader would refuse is
        // not written.
        if (out.size() + 1 > kInputFileLimit) throw InputError("the replay would be " + inputLimitProblem("replay"));
    }
    // The byte added here is the one the limit check above left room for with its + 1. Without
    // keys the text already ends after the "keys" line.
    if (lineLength > 0) out += '\n';
    return out;
}

std::string utcTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills the local struct, where gmtime would use one shared by the whole process.
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buf;
}

}  // namespace vorx
