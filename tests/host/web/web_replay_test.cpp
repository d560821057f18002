// A replay file the page fetched: played, or refused with one line that
// names the parameter, the address and the line.
#include <gtest/gtest.h>

#include "core/keys.h"
#include "host/web/web_replay.h"
#include "support/key_list_print.h"

namespace vorx {
namespace {

TEST(WebReplay, ReadsAReplayOrRefusesWithOneLine) {
    // Each plain character is one key and each {Name} is one key too, and the break between the
    // two key lines adds none: the two lines give o, Down, Esc and q.
    InputRead<Replay> good = readWebReplay("VORX replay 1\nseed 42\nkeys\no{Down}\n{Esc}q\n", "r/a.replay");
    ASSERT_TRUE(good.value) << good.error;
    EXPECT_EQ(good.error, "");
    EXPECT_EQ(good.value->seed, 42u);
    EXPECT_EQ(good.value->keys, (KeyList{"o", extendedKey(scan::Down), charKey(kEscape), "q"}));

    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "r/a.replay:1: the file is empty"},
        {"<html>\n", "r/a.replay:1: not a VORX replay"},
        {"VORX replay 1\nseed 4294967296\nkeys\n", "r/a.replay:2: the seed"},
        {"VORX replay 1\nseed 1\nkeys\nab{Nope}\n", "r/a.replay:4: unknown key name {Nope}"},
        {"VORX replay 1\nseed 1\n", "r/a.replay:2: the file ends without a keys line"},
    };
    for (const Case& c : cases) {
        InputRead<Replay> r = readWebReplay(c.text, "r/a.replay");
        EXPECT_FALSE(r.value) << c.text;
        EXPECT_EQ(r.error.substr(0, std::string(c.error).size()), c.error) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
}

}  // namespace
}  // namespace vorx
