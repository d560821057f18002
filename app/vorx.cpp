// VORX in a window: the whole program on the SDL host.

#include <cstdio>
#include <exception>

#include "core/game.h"
#include "host/sdl/sdl_host.h"
#include "shell/shell.h"

int main(int, char**) {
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
