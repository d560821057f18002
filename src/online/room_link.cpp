/*
 * Turns the text of a link into a RoomLink or throws RoomLinkError at the first rule it breaks.
 * readUrl splits the text into parts; the scheme, host, port and path are checked next, then the
 * query's parameters one by one. Rules that tie parameters together wait until the loop has seen
 * them all, since they may come in any order.
 */
#include "online/room_link.h"

#include "host/common/input_quote.h"
#include "online/url_parts.h"

namespace vorx::online {

namespace {

// Takes the whole alphabet, not just hex digits, and is true for an empty string, so the caller
// tests for that itself.
bool isLowerHexOrDigits(const std::string& s) {
    return s.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

}  // namespace

RoomLink parseRoomLink(const std::string& text) {
    if (text.size() > 1024) throw RoomLinkError("the link is too long");
    const auto notALink = [&] { return RoomLinkError("a room link starts with http:// or https://, not " + quoteInput(text)); };
    UrlParts url;
    try {
        url = readUrl(text);
    } catch (const UrlError& e) {
        // Text without a scheme, such as "example", fails in readUrl too; it gets the plainer
        // message instead of the URL reader's.
        if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0) throw notALink();
        throw RoomLinkError("the link " + quoteInput(text) + " " + e.what());
    }
    // A server that serves TLS gives https:// links; its line is wss://.
    // The scheme is written as the server writes it, in lower case.
    if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0) throw notALink();
    RoomLink link;
    link.secure = url.scheme == "https";
    link.port = link.secure ? 443 : 80;
    // isPlainHostName refuses colons, so an IPv6 address skips it.
    if (url.hasUserinfo || (!url.ipv6 && !isPlainHostName(url.host)))
        throw RoomLinkError("the link needs a host name or address after " + url.scheme + "://");
    link.host = url.host;
    if (url.hasPort) {
        std::optional<unsigned> port = portNumber(url.port);
        if (!port) throw RoomLinkError("the link's port must be a whole number from 1 to 65535");
        link.port = static_cast<std::uint16_t>(*port);
    }
    if (!url.path.empty() && url.path != "/" && url.path != "/index.html")
        throw RoomLinkError("a room link's path is / (the room goes in ?room=CODE)");
    bool seenRoom = false, seenSeat = false, seenToken = false;
    for (const auto& [name, value] : url.parameters) {
        auto once = [&, &name = name](bool& seen) {
            if (seen) throw RoomLinkError("the link gives " + name + " twice");
            seen = true;
        };
        if (name == "room") {
            once(seenRoom);
            if (value.empty() || value.size() > 64 || !isLowerHexOrDigits(value))
                throw RoomLinkError("the link's room must be a room code (lowercase letters and digits)");
            link.room = value;
        } else if (name == "seat") {
            once(seenSeat);
            if (value.size() != 1 || value[0] < '1' || value[0] > '4')
                throw RoomLinkError("the link's seat must be 1, 2, 3 or 4");
            link.seat = value[0] - '0';
        } else if (name == "token") {
            once(seenToken);
            if (value.size() != 32 || value.find_first_not_of("0123456789abcdef") != std::string::npos)
                throw RoomLinkError("the link's token must be 32 lowercase hex digits");
            link.token = value;
        }
        // Other parameters are the page's own (watch, speed...): a link
        // copied from the page still works here.
    }
    // An empty token in the query was refused above, so empty here means none was given.
    if (!link.token.empty() && !link.seat) throw RoomLinkError("the link's token needs the seat it is for");
    if ((link.seat || !link.token.empty()) && link.room.empty()) throw RoomLinkError("the link names a seat but no room");
    return link;
}

}  // namespace vorx::online
