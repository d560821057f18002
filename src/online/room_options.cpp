#include "online/room_options.h"

#include <charconv>
#include <cmath>

#include "host/common/input_error.h"
#include "host/common/input_quote.h"
#include "online/room_link.h"

namespace vorx::online {

bool takeRoomOption(const std::string& option, const std::string& value, bool bothRoomsGiven, RoomPlan& room) {
    if (option == "--new-room" || option == "--join") {
        if (bothRoomsGiven) throw InputError("--new-room and --join cannot both be given");
        RoomLink link;
        try {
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
        return false;
    }
    return true;
}

bool takeLineOption(const std::string& option, const std::string& value, LineOptions& line) {
    if (option == "--ca") {
        if (value.empty()) throw InputError("--ca needs a file of PEM certificates");
        line.caFile = value;
    } else if (option == "--reconnect-for") {
        double v = 0;
        auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v, std::chars_format::fixed);
        if (value.empty() || ec != std::errc{} || ptr != value.data() + value.size() || !std::isfinite(v) || v < 0 ||
            v > 86400)
            throw InputError("--reconnect-for needs a number of seconds from 0 to 86400 (0: for ever), not " +
                             quoteInput(value));
        line.reconnectForSeconds = v;
        line.reconnectGiven = true;
    } else {
        return false;
    }
    return true;
}

void checkLineOptions(const LineOptions& line, const RoomPlan* room) {
    for (const auto& [given, option] : {std::pair{!line.caFile.empty(), "--ca"}, {line.reconnectGiven, "--reconnect-for"}})
        if (given && !room) throw InputError(std::string(option) + " is for a room: with --new-room or --join");
    if (!line.caFile.empty() && room && (room->create ? room->server : room->link).rfind("https://", 0) != 0)
        throw InputError("--ca is for an https:// server: this one speaks plain http://");
}

void readAuthorities(LineOptions& line, const WaitNotice& notice) {
    if (line.caFile.empty()) return;
    try {
        line.authorities = readInputFile(line.caFile, "certificate file", notice);
    } catch (const InputError& e) {
        throw InputError("--ca " + e.source(), e.problem());
    }
}

std::string serverOf(const std::string& link) { return link.substr(0, link.find_first_of("?#")); }

}  // namespace vorx::online
