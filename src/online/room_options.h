#pragma once
// The room options the window and the runner both take on their command
// lines: --new-room URL, --join LINK, --seat N, --watch and --public. What
// else may go with them is each program's own rule.

#include <string>

#include "host/common/run_plan.h"

namespace vorx::online {

// Takes `option` with its `value` into `room` and says true, or says false
// for an option that is not a room's. `bothRoomsGiven`: --new-room and
// --join were both on the line. Throws InputError for a value it refuses.
bool takeRoomOption(const std::string& option, const std::string& value, bool bothRoomsGiven, RoomPlan& room);

}  // namespace vorx::online
