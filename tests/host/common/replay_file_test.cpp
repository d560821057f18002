// Replay files: what the reader refuses (one line, naming the file and the
// line), what it accepts, and that the writer and the recorder write what
// the reader reads back.

#include <gtest/gtest.h>

#include <string>

#include "core/keys.h"
#include "host/common/replay_file.h"
#include "host/common/key_notation.h"
#include "../script_files.h"

namespace vorx {
namespace {

using Keys = std::deque<std::string>;

const std::string kHead = "VORX replay 1\nseed 5\n";

TEST(ReplayFile, EveryRefusalNamesTheFileAndTheLine) {
    struct Case {
        const char* what;
        std::string text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"empty file", "", 1, "empty"},
        {"another first line", "VORX replay\nseed 5\nkeys\n", 1, "first line"},
        {"first line in other case", "vorx replay 1\nseed 5\nkeys\n", 1, "first line"},
        {"comment before the first line", "# hi\nVORX replay 1\nseed 5\nkeys\n", 1, "first line"},
        {"a later version", "VORX replay 2\nseed 5\nkeys\n", 1, "later version"},
        {"a much later version", "VORX replay 17\nseed 5\nkeys\nq\n", 1, "format 17"},
        {"seed out of range", "VORX replay 1\nseed 4294967296\nkeys\n", 2, "out of range"},
        {"negative seed", "VORX replay 1\nseed -1\nkeys\n", 2, "whole number"},
        {"seed not a number", "VORX replay 1\nseed 12abc\nkeys\n", 2, "whole number"},
        {"seed without a value", "VORX replay 1\nseed\nkeys\n", 2, "whole number"},
        {"seed twice", kHead + "seed 6\nkeys\n", 3, "twice"},
        {"room line twice", kHead + "room a b\nroom a b\nkeys\n", 4, "twice"},
        {"unknown header line", kHead + "created now\nspeed 4\nkeys\n", 4, "unknown header line"},
        {"header word in other case", kHead + "Keys\n", 3, "unknown header line"},
        {"keys before the seed", "VORX replay 1\nkeys\nq\n", 2, "no seed"},
        {"unknown key name", kHead + "keys\nsx{Enter}\n45{Nope}\n", 5, "{Nope}"},
        {"unclosed brace", kHead + "keys\ns{Ent\ner}\n", 4, "not closed"},
        {"missing keys line", kHead + "created 2026-12-21T10:00:00Z\n", 3, "without a keys line"},
        {"header only, no line end", "VORX replay 1\nseed 5", 2, "without a keys line"},
    };
    for (const Case& c : cases) {
        try {
            parseReplay(c.text, "my.replay");
            ADD_FAILURE() << c.what << ": read";
        } catch (const ReplayError& e) {
            std::string m = e.what();
            EXPECT_EQ(m.rfind("my.replay:" + std::to_string(c.line) + ": ", 0), 0u) << c.what << ": " << m;
            EXPECT_NE(m.find(c.says), std::string::npos) << c.what << ": " << m;
            EXPECT_EQ(m.find('\n'), std::string::npos) << c.what << ": " << m;
        }
    }
}

TEST(ReplayFile, ReadsTheHeaderAndKeysAcrossLines) {
    const std::string text =
        "VORX replay 1\r\n"
        "# recorded on the club's machine\r\n"
        "program vorx 0.1.0\r\n"
        "\r\n"
        "seed 4294967295\r\n"
        "created 2026-12-21T10:00:00Z\r\n"
        "keys\r\n"
        "sZo\xC3\xABl{Enter}{{\r\n"
        "{Up}#\r\n"
        "\r\n"
        "q";
    Replay r = parseReplay(text, "x");
    EXPECT_EQ(r.seed, 4294967295u);
    EXPECT_EQ(r.created, "2026-12-21T10:00:00Z");
    EXPECT_EQ(r.program, "vorx 0.1.0");
    // The UTF-8 letter becomes its code page 437 key; "#" after the keys
    // line is a key, not a comment.
    EXPECT_EQ(r.keys, (Keys{"s", "Z", "o", "\x89", "l", "\r", "{", extendedKey(scan::Up), "#", "q"}));

    Replay none = parseReplay("VORX replay 1\nseed 0\nkeys", "x");
    EXPECT_EQ(none.seed, 0u);
    EXPECT_TRUE(none.keys.empty());
    EXPECT_TRUE(none.created.empty());
}

// Every key a window or a script can give: each named key, "{", printable
// ASCII and the upper half of code page 437.
Keys everyKind() {
    Keys keys;
    for (const NamedKey& k : namedKeys()) keys.push_back(k.key);
    for (int c = 32; c < 127; ++c) keys.push_back(std::string(1, static_cast<char>(c)));
    for (int c = 128; c < 256; ++c) keys.push_back(std::string(1, static_cast<char>(c)));
    return keys;
}

TEST(ReplayFile, WrittenTextReadsBackAsTheSameReplayInShortLines) {
    Replay r;
    r.seed = 3141592;
    r.created = "2026-12-21T10:00:00Z";
    r.program = "vorx 0.1.0";
    r.room = "0123456789abcdef listed 1=x";
    r.keys = everyKind();
    std::string text = replayText(r);
    EXPECT_EQ(text.rfind("VORX replay 1\nseed 3141592\ncreated 2026-12-21T10:00:00Z\nprogram vorx 0.1.0\n"
                         "room 0123456789abcdef listed 1=x\nkeys\n",
                         0),
              0u);
    Replay back = parseReplay(text, "x");
    EXPECT_EQ(back.seed, r.seed);
    EXPECT_EQ(back.created, r.created);
    EXPECT_EQ(back.program, r.program);
    EXPECT_EQ(back.room, r.room);
    EXPECT_EQ(back.keys, r.keys);
    // Lines are counted in characters as a reader sees them, not bytes.
    std::size_t start = text.find("keys\n") + 5;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the last line has no line end";
        std::string line = text.substr(start, end - start);
        std::size_t characters = 0;
        for (char ch : line) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
        EXPECT_LE(characters, kReplayLineLength) << line;
        start = end + 1;
    }
}

TEST(ReplayFile, KeysANotationCannotHoldAreRefusedByTheWriter) {
    // (A carriage return is the Enter key and has its name.)
    for (const std::string& k : {std::string("\n"), extendedKey(30), std::string(), std::string("ab")}) {
        Replay r;
        r.keys = {"a", k};
        EXPECT_THROW(replayText(r), ReplayError) << "key of " << k.size() << " bytes";
    }
}

TEST(ReplayFile, TheRecordedFileLoadsAfterEveryKey) {
    test::ScratchDir dir;
    const std::string path = dir.file("rec.replay");
    Replay start;
    start.seed = 77;
    start.created = "2026-12-21T10:00:00Z";
    Keys keys = everyKind();
    {
        ReplayRecorder rec(path, start);
        // Nothing taken yet: already a replay, with no keys.
        EXPECT_TRUE(readReplayFile(path).keys.empty());
        Keys sofar;
        for (const std::string& k : keys) {
            rec.add(k);
            sofar.push_back(k);
            // Read while the recorder is still open, as after a crash.
            Replay now = readReplayFile(path);
            ASSERT_EQ(now.keys, sofar) << "after " << sofar.size() << " keys";
            EXPECT_EQ(now.seed, 77u);
        }
    }
    Replay whole = start;
    whole.keys = keys;
    EXPECT_EQ(test::slurp(path), replayText(whole));

    EXPECT_THROW(ReplayRecorder(dir.file("none/rec.replay"), start), ReplayError);
    EXPECT_THROW(readReplayFile(dir.file("missing.replay")), ReplayError);
}

}  // namespace
}  // namespace vorx
