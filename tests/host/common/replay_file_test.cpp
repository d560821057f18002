// Replay files: what the reader refuses (one line, naming the file and the
// line), what it accepts, and that the writer and the recorder write what
// the reader reads back.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/keys.h"
#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "host/common/replay_recorder.h"
#include "support/key_list_print.h"
#include "../script_files.h"

namespace vorx {
namespace {

using Keys = KeyList;

const std::string kHead = "VORX replay 1\nseed 5\n";

TEST(ReplayFile, EveryRefusalNamesTheFileAndTheLine) {
    struct Case {
        const char* what;
        std::string text;
        int line;
        std::string says;
    };
    const Case cases[] = {
        {"empty file", "", 1, "empty"},
        {"another first line", "VORX replay\nseed 5\nkeys\n", 1, "first line"},
        {"first line in other case", "vorx replay 1\nseed 5\nkeys\n", 1, "first line"},
        {"comment before the first line", "# hi\nVORX replay 1\nseed 5\nkeys\n", 1, "first line"},
        {"a later version", "VORX replay 2\nseed 5\nkeys\n", 1, "later version"},
        {"a much later version", "VORX replay 17\nseed 5\nkeys\nq\n", 1, "format 17"},
        // A version too large for any integer is still a later one.
        {"a version past every integer", "VORX replay 99999999999999999999\nseed 5\nkeys\n", 1,
         "format 99999999999999999999, written by a later version"},
        {"format 0", "VORX replay 0\nseed 5\nkeys\n", 1, "not a VORX replay"},
        {"format 01", "VORX replay 01\nseed 5\nkeys\n", 1, "not a VORX replay"},
        {"a byte-order mark", "\xEF\xBB\xBFVORX replay 1\nseed 5\nkeys\n", 1, "byte-order mark (bytes EF BB BF)"},
        {"UTF-16", "\xFF\xFEV", 1, "UTF-16"},
        {"seed out of range", "VORX replay 1\nseed 4294967296\nkeys\n", 2, "out of range"},
        {"negative seed", "VORX replay 1\nseed -1\nkeys\n", 2, "whole number"},
        {"seed not a number", "VORX replay 1\nseed 12abc\nkeys\n", 2, "whole number"},
        {"seed without a value", "VORX replay 1\nseed\nkeys\n", 2, "whole number"},
        {"seed twice", kHead + "seed 6\nkeys\n", 3, "twice"},
        {"header word in other case", kHead + "Keys\n", 3, "not a header line: \"Keys\""},
        {"header line after a blank", kHead + " program x\nkeys\n", 3, "not a header line"},
        {"header name with a control byte", kHead + "pro\x01gram x\nkeys\n", 3, "\"pro\\x01gram x\""},
        // A value of control characters would not read back as it was.
        {"value ending in two carriage returns", kHead + "created x\r\r\nkeys\n", 3,
         "the created value \"x\\r\" holds a control character"},
        {"value with a tab", kHead + "program vorx\t1\nkeys\n", 3, "\"vorx\\t1\""},
        {"other value with a C1 control", kHead + "seats \xC2\x85\nkeys\n", 3, "\"\\xC2\\x85\""},
        {"value with a lone byte", kHead + "seats a\xFF\nkeys\n", 3, "\"a\\xFF\""},
        // A long name of its own is quoted short too.
        {"long name, bad value", kHead + std::string(1000, 'm') + " \x01\nkeys\n", 3,
         "the " + std::string(40, 'm') + "... value \"\\x01\" holds a control character"},
        {"keys line with a value", kHead + "keys now\nq\n", 3, "takes no value"},
        {"keys before the seed", "VORX replay 1\nkeys\nq\n", 2, "no seed"},
        {"unknown key name", kHead + "keys\nsx{Enter}\n45{Nope}\n", 5, "{Nope}"},
        {"unclosed brace", kHead + "keys\ns{Ent\ner\n", 4, "not closed"},
        {"unknown key after split lines", kHead + "keys\n{Do\nwn}\r\n\n{No\npe}\n", 7, "{Nope}"},
        {"a long unknown name, quoted short", kHead + "keys\n{" + std::string(100000, 'A') + "}\n", 4,
         "{" + std::string(40, 'A') + "...} ("},
        {"missing keys line", kHead + "created 2026-12-21T10:00:00Z\n", 3, "without a keys line"},
        {"header only, no line end", "VORX replay 1\nseed 5", 2, "without a keys line"},
    };
    for (const Case& c : cases) {
        try {
            parseReplay(c.text, "my.replay");
            ADD_FAILURE() << c.what << ": read";
        } catch (const InputError& e) {
            std::string m = e.what();
            EXPECT_EQ(m.rfind("my.replay:" + std::to_string(c.line) + ": ", 0), 0u) << c.what << ": " << m;
            EXPECT_NE(m.find(c.says), std::string::npos) << c.what << ": " << m;
            EXPECT_EQ(m.find('\n'), std::string::npos) << c.what << ": " << m;
            EXPECT_LT(m.size(), 300u) << c.what << ": " << m;
        }
    }
    // Past the limit the text is refused as a whole, before a line is read.
    std::string huge = kHead + "keys\n" + std::string(kInputFileLimit, 'x');
    try {
        parseReplay(huge, "my.replay");
        ADD_FAILURE() << "a replay over the limit was read";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), "my.replay: larger than 8 MiB (8388608 bytes), the most a replay may hold");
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
        "seats 1:Ann 2:Bo\xC3\xABl\r\n"
        "x-note   spaced  \r\n"
        "seats again\r\n"
        "keys\r\n"
        "sZo\xC3\xABl{Enter}{{\r\n"
        "{Up}#{Do\r\n"
        "\r\n"
        "wn}{\n{q";
    Replay r = parseReplay(text, "x");
    EXPECT_EQ(r.seed, 4294967295u);
    EXPECT_EQ(r.created, "2026-12-21T10:00:00Z");
    EXPECT_EQ(r.program, "vorx 0.1.0");
    // Lines of other names are kept in order, their values as written, so
    // another program's lines (a room's seats) come through.
    EXPECT_EQ(r.otherLines, (std::vector<ReplayHeaderLine>{
                                {"seats", "1:Ann 2:Bo\xC3\xABl"}, {"x-note", "  spaced  "}, {"seats", "again"}}));
    // The UTF-8 letter becomes its code page 437 key; "#" after the keys
    // line is a key, not a comment; a key's name and "{{" may be split
    // over lines.
    EXPECT_EQ(r.keys, (Keys{"s", "Z", "o", "\x89", "l", "\r", "{", extendedKey(scan::Up), "#", extendedKey(scan::Down),
                            "{", "q"}));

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
    r.otherLines = {{"seats", "1:Zo\xC3\xABl 2:computer"}, {"empty", ""}, {"x-2", " a "}};
    r.keys = everyKind();
    std::string text = replayText(r);
    EXPECT_EQ(text.rfind("VORX replay 1\nseed 3141592\ncreated 2026-12-21T10:00:00Z\nprogram vorx 0.1.0\n"
                         "seats 1:Zo\xC3\xABl 2:computer\nempty\nx-2  a \nkeys\n",
                         0),
              0u)
        << text;
    Replay back = parseReplay(text, "x");
    EXPECT_EQ(back, r);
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

TEST(ReplayFile, WhatTheReaderWouldNotReadBackIsRefusedByTheWriter) {
    // (A carriage return is the Enter key and has its name.)
    for (const std::string& k : {std::string("\n"), extendedKey(30)}) {
        Replay r;
        r.keys = {"a", k};
        EXPECT_THROW(replayText(r), InputError) << "key of " << k.size() << " bytes";
    }
    struct Case {
        const char* what;
        Replay replay;
    };
    const Case cases[] = {
        {"created with a carriage return", Replay{1, "x\r", "", {}, {}}},
        {"program with a line feed", Replay{1, "", "a\nseed 9", {}, {}}},
        {"other value with a control byte", Replay{1, "", "", {{"seats", "a\x01"}}, {}}},
        {"other name in capitals", Replay{1, "", "", {{"Seats", "a"}}, {}}},
        {"other name with a blank", Replay{1, "", "", {{"my seats", "a"}}, {}}},
        {"other name empty", Replay{1, "", "", {{"", "a"}}, {}}},
        {"a second seed", Replay{1, "", "", {{"seed", "2"}}, {}}},
        {"a second created", Replay{1, "x", "", {{"created", "y"}}, {}}},
        {"keys as a header", Replay{1, "", "", {{"keys", ""}}, {}}},
    };
    for (const Case& c : cases) EXPECT_THROW(replayText(c.replay), InputError) << c.what;
}

// A replay its reader takes (raw backspaces, one byte each) would be
// written larger than the reader's limit ({Bksp}, six bytes each): the
// writer and the recorder refuse it rather than write what cannot be read.
TEST(ReplayFile, WhatWouldBeWrittenPastTheSizeLimitIsRefused) {
    const std::string header = "VORX replay 1\nseed 1\nkeys\n";
    // Twelve {Bksp} to a line of 76 at most: 73 bytes with its line end.
    const std::size_t fits = (kInputFileLimit - header.size() - 100) * 12 / 73;
    Replay r = parseReplay(header + std::string(fits, '\b'), "fits.replay");
    EXPECT_LE(replayText(r).size(), kInputFileLimit);
    Replay over = parseReplay(header + std::string(1378945, '\b'), "big.replay");
    try {
        replayText(over);
        ADD_FAILURE() << "written past the limit";
    } catch (const InputError& e) {
        EXPECT_NE(e.problem().find("larger than 8 MiB"), std::string::npos) << e.what();
    }

    test::ScratchDir dir;
    const std::string path = dir.file("rec.replay");
    std::size_t added = 0;
    {
        ReplayRecorder rec(path, Replay{});
        EXPECT_THROW(rec.add(over.keys), InputError);
        rec.add(r.keys);
        // Keys up to the limit, and not one past it.
        for (; added < 1000000; ++added) {
            try {
                rec.add("\b");
            } catch (const InputError&) {
                break;
            }
        }
        EXPECT_LT(added, 1000000u);
    }
    EXPECT_LE(std::filesystem::file_size(path), kInputFileLimit);
    EXPECT_GT(std::filesystem::file_size(path), kInputFileLimit - 7);
    EXPECT_EQ(readReplayFile(path).keys.size(), r.keys.size() + added);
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
    EXPECT_EQ(test::readWholeFile(path), replayText(whole));

    EXPECT_THROW(ReplayRecorder(dir.file("none/rec.replay"), start), InputError);
    EXPECT_THROW(readReplayFile(dir.file("missing.replay")), InputError);
}

// The names in a folder, to see that a recording leaves nothing of its own.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// An existing file is the player's until the game takes a key: a run that
// takes none (the window could not open, the player closed it at once)
// leaves it whole, and once replaced it is the new recording, whole.
TEST(ReplayFile, AnExistingFileIsReplacedOnlyAtTheFirstKey) {
    test::ScratchDir dir;
    const std::string kept = "VORX replay 1\n# the final\nseed 1\nkeys\nqxyz{Enter}\n";
    const std::string path = dir.write("final.replay", kept);
    Replay start;
    start.seed = 9;
    {
        ReplayRecorder rec(path, start);
        EXPECT_FALSE(rec.placed());
        EXPECT_EQ(test::readWholeFile(path), kept);
        // The new recording is beside it meanwhile.
        EXPECT_EQ(namesIn(dir.path()).size(), 2u);
    }
    EXPECT_EQ(test::readWholeFile(path), kept);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"final.replay"}));

    {
        ReplayRecorder rec(path, start);
        rec.add("s");
        EXPECT_TRUE(rec.placed());
        EXPECT_EQ(readReplayFile(path).keys, (Keys{"s"}));
        EXPECT_EQ(readReplayFile(path).seed, 9u);
        rec.add(Keys{"a", extendedKey(scan::Up)});
        EXPECT_EQ(readReplayFile(path).keys, (Keys{"s", "a", extendedKey(scan::Up)}));
    }
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"final.replay"}));
    EXPECT_EQ(test::readWholeFile(path), "VORX replay 1\nseed 9\nkeys\nsa{Up}\n");
}

// A recording named through a link replaces the file the link names and
// keeps the link; a start that cannot be written makes no file at all.
TEST(ReplayFile, ARecordingFollowsALinkAndRefusesBeforeWriting) {
    test::ScratchDir dir;
    const std::string real = dir.write("real.replay", "old");
    const std::string link = dir.file("link.replay");
    std::filesystem::create_symlink(real, link);
    {
        ReplayRecorder rec(link, Replay{});
        rec.add("q");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readReplayFile(real).keys, (Keys{"q"}));

    Replay bad;
    bad.program = "two\nlines";
    EXPECT_THROW(ReplayRecorder(dir.file("new.replay"), bad), InputError);
    Replay lineFeed;
    lineFeed.keys = {"\n"};
    EXPECT_THROW(ReplayRecorder(dir.file("new.replay"), lineFeed), InputError);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"real.replay", "link.replay"}));
}

}  // namespace
}  // namespace vorx
