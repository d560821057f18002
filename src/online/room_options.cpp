/*
 * Turns one room option at a time into fields of a `RoomPlan`, checking its value on the way.
 * Links are tried out with `parseRoomLink`, and whatever is wrong is reported as an `InputError`.
 */
#include "online/room_options.h"

#include "host/common/input_error.h"
#include "host/common/input_quote.h"
#include "online/room_link.h"

namespace vorx::online {

bool takeRoomOption(const std::string& option, const std::string& value, bool bothRoomsGiven, RoomPlan& room) {
    if (option == "--new-room" || option == "--join") {
        if (bothRoomsGiven) throw InputError("--new-room and --join cannot both be given");
        RoomLink link;
        try {
            // The error is thrown again under the option's name, as in `--join: the link is too
            // long`. The parsed link serves only the checks; the plan keeps the text as typed.
            link = parseRoomLink(value);
        } catch (const RoomLinkError& e) {
            throw InputError(option + ": " + e.what());
        }
        room.create = option == "--new-room";
        if (room.create && !link.room.empty())
            throw InputError("--new-room needs the server's address, not a room's link");
        if (!room.create && link.room.empty())
            throw InputError("--join needs a room's link, http://HOST:PORT/?room=CODE");
        (room.create ? room.server : room.link) = value;
    } else if (option == "--seat") {
        if (value.size() != 1 || value[0] < '1' || value[0] > '4')
            throw InputError("--seat needs 1, 2, 3 or 4, not " + quoteInput(value));
        room.seat = value[0] - '0';
    } else if (option == "--watch") {
        room.watch = true;
    } else if (option == "--public") {
        room.listed = true;
    } else {
        // `room` is untouched here, so the caller can go on to try the option as one of its own.
        return false;
    }
    return true;
}

}  // namespace vorx::online
