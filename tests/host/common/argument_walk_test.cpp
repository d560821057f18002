/*
 * Feeds argument lists to an ArgumentWalk and checks what comes out, in which order, and where a
 * refusal cuts it short. The walk is pulled: next() hands over one option with its value per call,
 * gives an empty optional at the end and throws InputError at a bad argument. One helper flattens
 * a whole walk into a string, so a table row compares pairs, flags and refusal at once. Separate
 * tests look at the state between calls and at the parsing of a seed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/common/argument_walk.h"
#include "host/common/input_error.h"

namespace vorx {
namespace {

// The whole walk written out: "help", "version", each "option=value"
// handed over, in order, and the refusal that ended it, if any.
std::string walked(const std::vector<std::string>& args) {
    // Just the options that take a value are listed; the walk knows the help and version flags by
    // itself.
    ArgumentWalk walk(args, {"--file", "--seed"});
    std::string out;
    try {
        while (std::optional<OptionValue> o = walk.next()) out += o->option + "=" + o->value + " ";
    } catch (const InputError& e) {
        // What was handed over before the throw stays in the result, which shows that the walk
        // refuses late and does not check all arguments up front.
        return out + "refused: " + e.what();
    }
    // The flags are read once next() has run out, in a fixed order, so "--version -h" still gives
    // "help version ".
    if (walk.help()) out += "help ";
    if (walk.version()) out += "version ";
    return out;
}

TEST(ArgumentWalk, HandsOverEachOptionInTurnAndRefusesWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string walked;
    };
    const Case cases[] = {
        {{}, ""},
        {{"--seed", "4", "--file", "a"}, "--seed=4 --file=a "},
        {{"--file", "--help"}, "--file=--help "},  // a value may look like an option
        {{"--file", ""}, "--file= "},
        {{"--version", "-h", "--seed", "1", "--help"}, "--seed=1 help version "},
        {{"--bogus"}, "refused: unknown option --bogus (see --help)"},
        {{"-"}, "refused: unknown option - (see --help)"},
        {{"stray"}, "refused: unexpected argument \"stray\" (see --help)"},
        {{""}, "refused: unexpected argument \"\" (see --help)"},
        {{"--seed"}, "refused: --seed needs a value (see --help)"},
        // Each refusal comes where the walk reaches it, after what came before.
        {{"--seed", "1", "--bogus", "--seed"}, "--seed=1 refused: unknown option --bogus (see --help)"},
        {{"--seed", "1", "--seed", "2"}, "--seed=1 refused: --seed is given twice"},
        {{"--seed", "1", "--seed"}, "--seed=1 refused: --seed needs a value (see --help)"},
    };
    for (const Case& c : cases) {
        std::string args;
        // Brackets make an empty argument visible on failure: {""} prints [], while no arguments
        // print nothing.
        for (const std::string& a : c.args) args += "[" + a + "]";
        EXPECT_EQ(walked(c.args), c.walked) << args;
    }
}

TEST(ArgumentWalk, GivenNamesTheOptionsHandedOverSoFar) {
    std::vector<std::string> args = {"--seed", "1", "--file", "a"};
    ArgumentWalk walk(args, {"--file", "--seed"});
    EXPECT_FALSE(walk.given("--seed"));
    ASSERT_TRUE(walk.next());
    EXPECT_TRUE(walk.given("--seed"));
    // "--file" is already in the list, but it counts as given only once next() has handed it over.
    EXPECT_FALSE(walk.given("--file"));
    ASSERT_TRUE(walk.next());
    EXPECT_TRUE(walk.given("--file"));
    EXPECT_FALSE(walk.next());
}

TEST(ArgumentWalk, ASeedIsAWholeNumberThatFitsIn32Bits) {
    EXPECT_EQ(seedArgument("0"), 0u);
    EXPECT_EQ(seedArgument("4294967295"), 4294967295u);
    // 4294967296 is 2^32, one past the largest seed. The signed and the spaced texts matter
    // because strtoul would take "-1" and " 1", and would stop quietly before the space in "1 ".
    for (const char* bad : {"", "-1", "4294967296", "1.5", "x", " 1", "1 "}) {
        try {
            seedArgument(bad);
            ADD_FAILURE() << "took \"" << bad << "\"";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("--seed needs a whole number from 0 to 4294967295, not \"") + bad + "\"");
        }
    }
}

}  // namespace
}  // namespace vorx
