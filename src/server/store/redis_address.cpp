/*
 * Turns the text of the --redis option into a host and a port, and back into text for messages.
 * parseRedisAddress() cuts the text from the front: scheme, then host (bracketed or plain), then
 * port. Each step that meets something unexpected ends in refuse(), which throws, so a caller gets
 * a complete address or a StoreError. Nothing here opens a connection or looks up a name.
 */
#include "server/store/redis_address.h"

#include <charconv>

namespace vorx::store {

namespace {

[[noreturn]] void refuse(const std::string& what) {
    throw StoreError("--redis: " + what + " (expected redis://HOST:PORT)");
}

// The address as a message may quote it: no control bytes, not too long.
std::string shown(std::string_view s) {
    std::string out;
    // The cast keeps bytes from 0x80 up as they are: where char is signed they would be negative
    // and count as control bytes.
    for (char c : s.substr(0, 60)) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    if (s.size() > 60) out += "...";
    return "\"" + out + "\"";
}

bool nameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

}  // namespace

std::string RedisAddress::url() const {
    const bool v6 = host.find(':') != std::string::npos;
    return "redis://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

RedisAddress parseRedisAddress(std::string_view text) {
    const std::string_view scheme = "redis://";
    if (text.substr(0, scheme.size()) != scheme) refuse(shown(text) + " does not start with redis://");
    std::string_view rest = text.substr(scheme.size());
    // One closing slash is forgiven. A second one stays in the text and is refused by the next
    // check.
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.find_first_of("/?#@") != std::string_view::npos)
        refuse(shown(text) + " has more than a host and a port");

    RedisAddress address;
    std::string_view portText;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) refuse(shown(text) + " opens an IPv6 address with [ but never closes it");
        // For [::1]:7000 `close` is 4, so the host is the three characters ::1 and `after` is
        // :7000.
        address.host = std::string(rest.substr(1, close - 1));
        if (address.host.empty() || address.host.find_first_not_of(":.0123456789abcdefABCDEF") != std::string::npos ||
            address.host.find(':') == std::string::npos)
            refuse(shown(text) + " has no IPv6 address between [ and ]");
        std::string_view after = rest.substr(close + 1);
        if (!after.empty() && after.front() != ':') refuse(shown(text) + " has something after ] that is not :PORT");
        if (!after.empty()) portText = after.substr(1);
        if (!after.empty() && portText.empty()) refuse(shown(text) + " ends in : without a port");
    } else {
        // The first colon ends the host, so an IPv6 address without brackets fails: fe80::1 gives
        // the host fe80 and the port text :1, which is no number.
        const std::size_t colon = rest.find(':');
        address.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = rest.substr(colon + 1);
            if (portText.empty()) refuse(shown(text) + " ends in : without a port");
        }
        if (address.host.empty()) refuse(shown(text) + " has no host");
        for (char c : address.host)
            if (!nameCharacter(c)) refuse(shown(text) + " has a host with a character a host name cannot hold");
    }
    // Empty text means that no port was given, since both branches refuse a bare colon; the
    // default of the struct then stays.
    if (!portText.empty()) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // The whole text must be digits, so 6379x is refused. The range is checked before the
        // cast, which would turn 70000 into 4464.
        if (ec != std::errc{} || end != portText.data() + portText.size() || value < 1 || value > 65535)
            refuse(shown(text) + " has a port that is not a number from 1 to 65535");
        address.port = static_cast<std::uint16_t>(value);
    }
    return address;
}

}  // namespace vorx::store
