// VORX in a window: the whole program on the SDL host.

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "core/game.h"
#include "host/common/version.h"
#include "host/sdl/sdl_host.h"
#include "shell/shell.h"

namespace {

constexpr std::string_view kUsage = R"(Usage: vorx
       vorx --help | --version

Plays VORX, the turn-based artillery game for two to four tanks, in a
window. The keys are listed on the manual page, vorx(6).

  -h, --help  show this text
  --version   show the version
)";

}  // namespace

int main(int argc, char** argv) {
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version") {
            version = true;
        } else {
            // One line, whatever the argument holds.
            for (char& c : a)
                if (c == '\n' || c == '\r') c = ' ';
            std::cerr << "vorx: " << (a.starts_with("-") ? "unknown option " + a : "unexpected argument \"" + a + "\"")
                      << " (see --help)\n";
            return 2;
        }
    }
    if (help) {
        std::cout << kUsage;
        return 0;
    }
    if (version) {
        std::cout << "vorx " << vorx::kVersion << "\n" << vorx::kCopyrightNotice << "\n";
        return 0;
    }
    try {
        vorx::SdlHost host;
        vorx::Game game{host};
        try {
            vorx::runProgram(game);
        } catch (const vorx::HostStop&) {
            // The window was closed: the program ends as if the player quit.
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorx: %s\n", e.what());
        return 1;
    }
}
