#include "online/room_link.h"

#include <charconv>

#include "host/common/input_quote.h"

namespace vorx::online {

namespace {

bool isLowerHexOrDigits(const std::string& s) {
    return s.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

}  // namespace

RoomLink parseRoomLink(const std::string& text) {
    if (text.size() > 1024) throw RoomLinkError("the link is too long");
    // A server that serves TLS gives https:// links; its line is wss://.
    const bool secure = text.rfind("https://", 0) == 0;
    const std::string scheme = secure ? "https://" : "http://";
    if (text.rfind(scheme, 0) != 0)
        throw RoomLinkError("a room link starts with http:// or https://, not " + quoteInput(text));
    std::string rest = text.substr(scheme.size());
    std::size_t slash = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, slash);
    std::string tail = slash == std::string::npos ? "" : rest.substr(slash);
    RoomLink link;
    link.secure = secure;
    link.port = secure ? 443 : 80;
    std::string port;
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string::npos) throw RoomLinkError("the link's [address] has no ]");
        link.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') throw RoomLinkError("the link's address must be followed by :PORT");
            port = authority.substr(close + 2);
        }
        if (link.host.empty() || link.host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
            throw RoomLinkError("the link's [address] is not an IPv6 address");
    } else {
        std::size_t colon = authority.find(':');
        link.host = authority.substr(0, colon);
        if (colon != std::string::npos) port = authority.substr(colon + 1);
        if (link.host.empty() || link.host.size() > 253 ||
            link.host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
                std::string::npos)
            throw RoomLinkError("the link needs a host name or address after " + scheme);
    }
    if (!port.empty() || authority.find(':') != std::string::npos) {
        unsigned v = 0;
        auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
        if (port.empty() || ec != std::errc{} || ptr != port.data() + port.size() || v == 0 || v > 65535)
            throw RoomLinkError("the link's port must be a whole number from 1 to 65535");
        link.port = static_cast<std::uint16_t>(v);
    }
    std::size_t hash = tail.find('#');
    if (hash != std::string::npos) tail.erase(hash);
    std::size_t question = tail.find('?');
    std::string path = tail.substr(0, question);
    if (!path.empty() && path != "/" && path != "/index.html")
        throw RoomLinkError("a room link's path is / (the room goes in ?room=CODE)");
    if (question == std::string::npos) return link;
    std::string query = tail.substr(question + 1);
    bool seenRoom = false, seenSeat = false, seenToken = false;
    for (std::size_t i = 0; i <= query.size();) {
        std::size_t amp = query.find('&', i);
        if (amp == std::string::npos) amp = query.size();
        std::string pair = query.substr(i, amp - i);
        i = amp + 1;
        if (pair.empty()) continue;
        std::size_t eq = pair.find('=');
        std::string name = pair.substr(0, eq), value = eq == std::string::npos ? "" : pair.substr(eq + 1);
        auto once = [&](bool& seen) {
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
    if (!link.token.empty() && !link.seat) throw RoomLinkError("the link's token needs the seat it is for");
    if ((link.seat || !link.token.empty()) && link.room.empty()) throw RoomLinkError("the link names a seat but no room");
    return link;
}

}  // namespace vorx::online
