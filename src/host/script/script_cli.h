#pragma once
// The command line of vorx-script:
//   vorx-script [--seed N] [--random FILE] [--keys TEXT | --keys-file FILE]
//               [--screen OUT.pgm] [--png OUT.png] [--state OUT.json] [--console OUT.txt]
//               [--max-units N] [--replay FILE] [--record FILE [--force]]
//   vorx-script --new-room URL [--seed N] [--public] [--keys TEXT] [--ca FILE] [--reconnect-for S] [outputs]
//   vorx-script --join LINK [--seat N | --watch] [--keys TEXT] [--linger S] [--ca FILE] [--reconnect-for S] [outputs]
//   vorx-script --help | --version

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/common/input_file.h"
#include "host/common/output_file.h"
#include "host/script/script_runner.h"

namespace vorx {

struct ScriptCommand {
    bool help = false;
    bool version = false;
    ScriptOptions options;
    std::string screenPath, pngPath, statePath, consolePath;  // empty: not wanted
    std::string recordPath;  // where to write the replay of the keys used; empty: nowhere
    bool force = false;      // an existing recordPath may be replaced
};

// Reads the arguments (without the program name) and the files they name
// (`notice` is told when one is a pipe that waits for its writer). Throws
// InputError for a bad argument, an unreadable file, an output that is one
// of the files read, and an existing --record file without --force.
ScriptCommand parseCommandLine(const std::vector<std::string>& args, const WaitNotice& notice = {});

// The outputs asked for, each with its option, in the order of --help.
std::vector<NamedFile> outputs(const ScriptCommand& cmd);

std::string scriptUsage();

// The whole runner: parse, run, write the outputs. Returns the exit status:
// 0 when the program ended or waited for a key the script did not have, 3
// when the delay budget ran out, 2 for bad arguments or a file that could
// not be read or written (outputs are checked before the run), a room server
// that refused the client or whose certificate does not verify, 4 when the
// client gave up on its server; every status but 0 and 3 with one line on
// `err`.
// Opens a line to a room server; the program gives it (the runner itself
// has no network).
using LineOpener = std::function<std::unique_ptr<online::Transport>(const online::RoomLink& server,
                                                                    const online::LineOptions& line)>;
int scriptMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const LineOpener& openLine = {});

}  // namespace vorx
