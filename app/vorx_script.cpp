// vorx-script: the whole game from start-up on the headless host, driven by
// a key script. Tests play the game end to end through it, and a player can
// replay a bug with it. `vorx-script --help` tells how to use it.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "host/script/script_cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return vorx::scriptMain(args, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "vorx-script: " << e.what() << "\n";
        return 1;
    }
}
