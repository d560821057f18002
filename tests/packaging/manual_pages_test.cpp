// The manual pages: man renders them without a warning, the whatis database
// can read their NAME line, and each lists exactly the options that its
// program's --help lists, so an option added to one and not the other fails
// here.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/key_notation.h"
#include "support/shell_command.h"

namespace vorx {
namespace {

using test::runCommand;
using test::shellQuoted;

std::string pagePath(const std::string& program) {
    return std::string(VORX_SOURCE_DIR) + "/docs/man/" + program + ".6";
}

struct Program {
    std::string name, path, whatis;
};

std::vector<Program> programs() {
    std::vector<Program> all = {{"vorx-script", VORX_SCRIPT_PATH, "play VORX headless from a key script"},
                                {"vorx-server", VORX_SERVER_PATH, "rooms for playing VORX together from different machines"}};
#ifdef VORX_GAME_PATH
    all.push_back({"vorx", VORX_GAME_PATH, "turn-based artillery game for two to four tanks"});
#endif
    return all;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The words of `text` that are options: -x or --name.
void addOptionWords(const std::string& text, std::set<std::string>& into) {
    std::string word;
    auto flush = [&] {
        if (word.size() >= 2 && word[0] == '-' && word != "--") into.insert(word);
        word.clear();
    };
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
            word += c;
        } else {
            flush();
        }
    }
    flush();
}

// --help lists an option on a line of its own that starts, after two blanks,
// with the option and its value ("  --seed N   ..." or "  -h, --help   ...");
// two blanks end the name part.
std::set<std::string> helpOptions(const std::string& help) {
    std::set<std::string> options;
    for (const std::string& line : lines(help)) {
        if (line.rfind("  -", 0) != 0) continue;
        addOptionWords(line.substr(0, line.find("  ", 2)), options);
    }
    return options;
}

// The page lists each option as the tag of a .TP paragraph in its OPTIONS
// section, with the roff minus \- for each hyphen.
std::set<std::string> pageOptions(const std::string& page) {
    std::set<std::string> options;
    std::vector<std::string> all = lines(page);
    bool inOptions = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].rfind(".SH", 0) == 0) inOptions = all[i] == ".SH OPTIONS";
        if (!inOptions || all[i] != ".TP" || i + 1 == all.size()) continue;
        std::string tag = all[i + 1];
        for (std::size_t at; (at = tag.find("\\-")) != std::string::npos;) tag.replace(at, 2, "-");
        addOptionWords(tag.substr(tag.find(' ') + 1), options);
    }
    return options;
}

TEST(ManualPages, RenderWithoutWarningsAndNameTheirProgram) {
    ASSERT_TRUE(test::haveCommand("man") && test::haveCommand("lexgrog")) << "man-db missing: run scripts/setup.sh";
    for (const Program& p : programs()) {
        // Only what man and groff complain about: the page itself goes to /dev/null.
        test::CommandResult r =
            runCommand("man --warnings -E UTF-8 -l -Tutf8 -Z " + shellQuoted(pagePath(p.name)) + " 2>&1 >/dev/null");
        EXPECT_EQ(r.status, 0) << p.name;
        EXPECT_EQ(r.out, "") << p.name;
        r = runCommand("lexgrog " + shellQuoted(pagePath(p.name)));
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, pagePath(p.name) + ": \"" + p.name + " - " + p.whatis + "\"\n");
    }
}

TEST(ManualPages, ListTheOptionsThatHelpLists) {
    for (const Program& p : programs()) {
        test::CommandResult help = runCommand(shellQuoted(p.path) + " --help");
        ASSERT_EQ(help.status, 0) << help.out;
        std::set<std::string> fromHelp = helpOptions(help.out);
        EXPECT_TRUE(fromHelp.count("--help") && fromHelp.count("--version")) << p.name << ":\n" << help.out;
        EXPECT_EQ(pageOptions(test::readWholeFile(pagePath(p.name))), fromHelp) << p.name;
    }
}

// The reader of the two lists, on a page and a help text that differ.
TEST(ManualPages, TheOptionListsSeeEveryTagAndNothingElse) {
    const std::string page =
        ".SH SYNOPSIS\n.TP\n.B \\-\\-synopsis\\-only\n.SH OPTIONS\n.TP\n.BI \\-\\-seed \" N\"\nSeed, as --not-this.\n"
        ".TP\n.BR \\-h \", \" \\-\\-help\n.TP\n.BI \\-\\-keys\\-file \" FILE\"\n.SH EXIT STATUS\n.TP\n.B 2\n";
    EXPECT_EQ(pageOptions(page), (std::set<std::string>{"--seed", "-h", "--help", "--keys-file"}));
    const std::string help =
        "Usage: x [--usage-only]\n  --seed N           seed (see --not-this)\n                     --wrapped text\n"
        "  -h, --help         show this text\n";
    EXPECT_EQ(helpOptions(help), (std::set<std::string>{"--seed", "-h", "--help"}));
}

// The runner's page names every key of its notation, and no other.
TEST(ManualPages, TheRunnersPageNamesEveryKeyOfTheNotation) {
    const std::string page = test::readWholeFile(pagePath("vorx-script"));
    std::set<std::string> onPage;
    for (std::size_t open = 0; (open = page.find('{', open)) != std::string::npos; ++open) {
        std::size_t close = page.find('}', open);
        if (close == std::string::npos) break;
        std::string name = page.substr(open + 1, close - open - 1);
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            onPage.insert(name);
    }
    // "{F1} to {F10}" stands for the ten function keys.
    if (onPage.count("F1") && onPage.count("F10") && page.find("{F1} \" to \" {F10}") != std::string::npos)
        for (int f = 2; f <= 9; ++f) onPage.insert("F" + std::to_string(f));
    std::set<std::string> names;
    for (const NamedKey& k : namedKeys()) names.insert(k.name);
    EXPECT_EQ(onPage, names);
}

}  // namespace
}  // namespace vorx
