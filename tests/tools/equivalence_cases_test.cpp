/*
 * Checks the text form of equivalence cases in both directions. One test writes two cases with
 * equivalenceCaseLine, joins them by hand and compares what readEquivalenceCases gives back field
 * by field. The other builds faulty lines from plain text, sets each between good lines and
 * inspects the InputError the reader throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "equivalence_cases.h"
#include "host/common/input_error.h"

namespace vorx::tools {
namespace {

// Both digests are 64 lower-case hex digits. The bad lines below leave that form by one step each:
// 63 characters, 65 characters, or capitals.
const std::string kScreen(64, 'a');
const std::string kState = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Takes the numbers as text, so that a line can carry what a number could not, such as an empty
// seed or 2e6.
std::string line(const std::string& seed, const std::string& budget, const std::string& screen,
                 const std::string& state, const std::string& keys) {
    return seed + "\t" + budget + "\t" + screen + "\t" + state + "\t" + keys;
}

// Cases read back as they were written, in order: the largest seed, keys
// that hold spaces and braces, no keys at all; blank lines and a last line
// without its line break are fine.
TEST(EquivalenceCases, ReadsBackWhatItWrites) {
    EquivalenceCase a;
    // The largest 32-bit value; the test of bad lines refuses 4294967296, one more.
    a.seed = 4294967295u;
    a.budget = 2000000;
    a.screen = kScreen;
    a.state = kState;
    a.keys = "o{Down}{{ x {Enter}";
    EquivalenceCase b = a;
    b.seed = 0;
    b.budget = 1;
    b.keys = "";
    const std::string text = "\n" + equivalenceCaseLine(a) + "\n\n" + equivalenceCaseLine(b);
    const auto cases = readEquivalenceCases(text, "cases.txt");
    ASSERT_EQ(cases.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const EquivalenceCase& want = i == 0 ? a : b;
        EXPECT_EQ(cases[i].seed, want.seed);
        EXPECT_EQ(cases[i].budget, want.budget);
        EXPECT_EQ(cases[i].screen, want.screen);
        EXPECT_EQ(cases[i].state, want.state);
        EXPECT_EQ(cases[i].keys, want.keys);
    }
    EXPECT_TRUE(readEquivalenceCases("", "empty.txt").empty());
}

// A bad line is refused in one line naming the file, the line and what is
// wrong, whatever comes after it.
TEST(EquivalenceCases, RefusesABadLineNamingIt) {
    struct Bad {
        std::string line, says;
    };
    // Spaces in place of tabs leave a single field, and the tab inside the last line's keys makes
    // a sixth.
    const Bad bad[] = {
        {"1\t2000000\t" + kScreen + "\t" + kState, "5 fields"},
        {"1 2000000 " + kScreen + " " + kState + " q", "5 fields"},
        {line("", "2000000", kScreen, kState, "q"), "seed"},
        {line("-1", "2000000", kScreen, kState, "q"), "seed"},
        {line("4294967296", "2000000", kScreen, kState, "q"), "seed"},
        {line(" 1", "2000000", kScreen, kState, "q"), "seed"},
        {line("1", "0", kScreen, kState, "q"), "budget"},
        {line("1", "2e6", kScreen, kState, "q"), "budget"},
        {line("1", "2000000", kScreen.substr(1), kState, "q"), "digest"},
        {line("1", "2000000", kScreen, std::string(64, 'A'), "q"), "digest"},
        {line("1", "2000000", kScreen, kState + "0", "q"), "digest"},
        {line("1", "2000000", kScreen, kState, "{Nope}"), "Nope"},
        {line("1", "2000000", kScreen, kState, "q\r"), "carriage return"},
        {line("1", "2000000", kScreen, kState, "q\tq"), "5 fields"},
    };
    const std::string good = line("7", "100", kScreen, kState, "q");
    for (const Bad& b : bad) {
        try {
            readEquivalenceCases(good + "\n\n" + b.line + "\n" + good + "\n", "cases.txt");
            ADD_FAILURE() << "read: " << b.line.substr(0, 40);
        } catch (const InputError& e) {
            const std::string m = e.what();
            // rfind from position 0 can match only at the start, so this demands that the message
            // begins with the text.
            EXPECT_EQ(m.rfind("cases.txt:3: not a case line: ", 0), 0u) << m;
            EXPECT_NE(m.find(b.says), std::string::npos) << m;
            EXPECT_EQ(m.find('\n'), std::string::npos) << m;
        }
    }
}

}  // namespace
}  // namespace vorx::tools
