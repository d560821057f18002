#pragma once
// The room options the window and the runner both take on their command
// lines: --new-room URL, --join LINK, --seat N, --watch and --public, and
// how their line to the room is kept: --ca FILE and --reconnect-for S. What
// else may go with them is each program's own rule.

#include <string>

#include "host/common/input_file.h"
#include "host/common/run_plan.h"

namespace vorx::online {

// Takes `option` with its `value` into `room` and says true, or says false
// for an option that is not a room's. `bothRoomsGiven`: --new-room and
// --join were both on the line. Throws InputError for a value it refuses.
bool takeRoomOption(const std::string& option, const std::string& value, bool bothRoomsGiven, RoomPlan& room);

// How a native client keeps its line to the room.
struct LineOptions {
    // --ca FILE: the authorities an https:// server's certificate is
    // verified against, in place of the system's; empty: the system's.
    std::string caFile;
    std::string authorities;  // the file's text, once readAuthorities has read it
    // --reconnect-for S: how long a lost server is tried again before the
    // client gives up; 0: for ever.
    double reconnectForSeconds = 60.0;
    bool reconnectGiven = false;
};

// Takes --ca or --reconnect-for into `line` and says true, or says false for
// another option. Throws InputError for a value it refuses.
bool takeLineOption(const std::string& option, const std::string& value, LineOptions& line);

// Throws InputError when the line's options do not go with the room: none
// without a room, and --ca only for an https:// server.
void checkLineOptions(const LineOptions& line, const RoomPlan* room);

// Reads the --ca file, if one was given, into `line.authorities` (as
// readInputFile does; `notice` hears of a pipe that waits for its writer).
void readAuthorities(LineOptions& line, const WaitNotice& notice = {});

// The server's part of a link given on a command line: up to the room, its
// seat and token, which lines about the server never show.
std::string serverOf(const std::string& link);

}  // namespace vorx::online
