// The window program's command line: --help and --version answer without
// opening a window, and anything else is refused with one line.

#include <gtest/gtest.h>

#ifdef VORX_GAME_PATH

#include <string>

#include "support/shell_command.h"

namespace vorx {
namespace {

using test::runCommand;
using test::shellQuoted;

// No display at all: a run that tried to open the window would fail (and
// one that somehow opened it is stopped).
std::string game(const std::string& args) {
    return "timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY " + shellQuoted(VORX_GAME_PATH) + " " + args;
}

TEST(VorxCommandLine, HelpAndVersionNeedNoWindow) {
    test::CommandResult help = runCommand(game("--help"));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: vorx ", 0), 0u) << help.out;
    EXPECT_EQ(runCommand(game("-h")).out, help.out);
    // --help wins over --version, as in vorx-script.
    EXPECT_EQ(runCommand(game("--version --help")).out, help.out);
    test::CommandResult version = runCommand(game("--version"));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("vorx ", 0), 0u) << version.out;
}

TEST(VorxCommandLine, RefusesAnythingElseWithOneLine) {
    struct Case {
        std::string args, message;
    };
    for (const Case& c : {Case{"--bogus", "vorx: unknown option --bogus (see --help)\n"},
                          Case{"--help extra", "vorx: unexpected argument \"extra\" (see --help)\n"},
                          Case{"-", "vorx: unknown option - (see --help)\n"},
                          Case{"''", "vorx: unexpected argument \"\" (see --help)\n"},
                          Case{"$'two\\nlines'", "vorx: unexpected argument \"two\\nlines\" (see --help)\n"}}) {
        test::CommandResult r = runCommand("bash -c " + shellQuoted(game(c.args)));
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, c.message) << c.args;
    }
    // Without a display and without arguments the window cannot open: status 1.
    test::CommandResult r = runCommand("SDL_VIDEODRIVER=x11 " + game(""));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.rfind("vorx: ", 0), 0u) << r.out;
}

}  // namespace
}  // namespace vorx

#endif
