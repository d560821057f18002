/*
 * Takes command-line options one at a time into a RoomPlan or a LineOptions, with false telling
 * the caller that the option belongs elsewhere. checkLineOptions compares the two, so it has to
 * run once all the options are in; readAuthorities then loads the certificate file.
 */
#include "online/room_options.h"

#include <optional>

#include "host/common/input_error.h"
#include "host/common/input_quote.h"
#include "online/room_link.h"

namespace vorx::online {

bool takeRoomOption(const std::string& option, const std::string& value, bool bothRoomsGiven, RoomPlan& room) {
    if (option == "--new-room" || option == "--join") {
        // One call sees one option, so the caller has to say whether both were on the line.
        if (bothRoomsGiven) throw InputError("--new-room and --join cannot both be given");
        RoomLink link;
        try {
            // Parsed only to check it: the plan keeps the text as it was given, not the parts.
            link = parseRoomLink(value);
        } catch (const RoomLinkError& e) {
            throw InputError(option + ": " + e.what());
        }
        room.create = option == "--new-room";
        // Testing the room is enough: parseRoomLink has already refused a seat or token without
        // one.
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

namespace {

// Digits with at most one decimal point among them, as seconds. (Not
// from_chars for a double: the page's build, which builds this file too,
// has none.)
std::optional<double> decimalSeconds(const std::string& text) {
    // Without a point, substr takes the whole text and the fraction is empty. "5." and ".5" pass,
    // "." does not, and "1.2.3" leaves "2.3" as the fraction, whose point fails the digit test.
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point), part = point == std::string::npos ? "" : text.substr(point + 1);
    if ((whole.empty() && part.empty()) || whole.size() > 9 || part.size() > 9 ||
        (whole + part).find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    double v = 0;
    for (char c : whole) v = v * 10 + (c - '0');
    double scale = 1;
    // The scale shrinks before each digit is added: "25" adds 2 * 0.1, then 5 * 0.01.
    for (char c : part) v += (c - '0') * (scale /= 10);
    return v;
}

}  // namespace

bool takeLineOption(const std::string& option, const std::string& value, LineOptions& line) {
    if (option == "--ca") {
        if (value.empty()) throw InputError("--ca needs a file of PEM certificates");
        line.caFile = value;
    } else if (option == "--reconnect-for") {
        std::optional<double> v = decimalSeconds(value);
        // No test for below zero is needed, as decimalSeconds takes no sign.
        if (!v || *v > 86400)
            throw InputError("--reconnect-for needs a number of seconds from 0 to 86400 (0: for ever), not " +
                             quoteInput(value));
        line.reconnectForSeconds = *v;
        // The seconds alone cannot show that the option was given, since 60 is also the default.
        line.reconnectGiven = true;
    } else {
        return false;
    }
    return true;
}

// A null `room` means that no room was asked for, and then either option is refused.
void checkLineOptions(const LineOptions& line, const RoomPlan* room) {
    for (const auto& [given, option] : {std::pair{!line.caFile.empty(), "--ca"}, {line.reconnectGiven, "--reconnect-for"}})
        if (given && !room) throw InputError(std::string(option) + " is for a room: with --new-room or --join");
    // Matching lower case is enough for a link that takeRoomOption stored, because parseRoomLink
    // refuses any other spelling of the scheme.
    if (!line.caFile.empty() && room && (room->create ? room->server : room->link).rfind("https://", 0) != 0)
        throw InputError("--ca is for an https:// server: this one speaks plain http://");
}

void readAuthorities(LineOptions& line, const WaitNotice& notice) {
    if (line.caFile.empty()) return;
    try {
        line.authorities = readInputFile(line.caFile, "certificate file", notice);
    } catch (const InputError& e) {
        // Puts the option's name before the source and keeps the problem as its own part.
        throw InputError("--ca " + e.source(), e.problem());
    }
}

std::string serverOf(const std::string& link) { return link.substr(0, link.find_first_of("?#")); }

}  // namespace vorx::online
