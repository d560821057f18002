// vorx-script: the whole game from start-up on the headless host, driven by
// a key script. Tests play the game end to end through it, and a player can
// replay a bug with it; in a room it is a scripted online client.
// `vorx-script --help` tells how to use it.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "host/net/beast_transport.h"
#include "host/script/script_cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return vorx::scriptMain(args, std::cout, std::cerr,
                                [](const vorx::online::RoomLink& server, const vorx::online::LineOptions& line) {
                                    // The headless host waits no time: the runner waits on its line.
                                    return std::make_unique<vorx::BeastTransport>(
                                        server.host, server.port, true,
                                        vorx::LineSecurity{server.secure, line.authorities, "--ca " + line.caFile});
                                });
    } catch (const std::exception& e) {
        std::cerr << "vorx-script: " << e.what() << "\n";
        return 1;
    }
}
