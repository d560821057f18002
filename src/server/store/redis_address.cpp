/*
 * Turns the text of a store address into a host and a port, and back into text for messages.
 * Splitting is left to online::readUrl; the checks after it refuse whatever goes beyond scheme,
 * host and port. Each refusal throws StoreError through one helper that does not return, so a
 * later check can rely on the earlier ones having passed.
 */
#include "server/store/redis_address.h"

#include "online/url_parts.h"

namespace vorx::store {

namespace {

[[noreturn]] void refuse(const std::string& what) {
    throw StoreError("--redis: " + what + " (expected redis://HOST:PORT)");
}

// The address as a message may quote it: no control bytes, not too long.
std::string shown(std::string_view s) {
    std::string out;
    // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
    // bytes.
    for (char c : s.substr(0, 60)) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    if (s.size() > 60) out += "...";
    return "\"" + out + "\"";
}

}  // namespace

std::string RedisAddress::url() const {
    const bool v6 = host.find(':') != std::string::npos;
    return "redis://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

RedisAddress parseRedisAddress(std::string_view text) {
    online::UrlParts url;
    try {
        url = online::readUrl(text);
    } catch (const online::UrlError& e) {
        if (text.substr(0, 8) != "redis://") refuse(shown(text) + " does not start with redis://");
        refuse(shown(text) + " " + e.what());
    }
    if (url.scheme != "redis") refuse(shown(text) + " does not start with redis://");
    if (url.hasUserinfo || url.hasQuery || url.hasFragment || (!url.path.empty() && url.path != "/"))
        refuse(shown(text) + " has more than a host and a port");
    if (url.host.empty()) refuse(shown(text) + " has no host");
    if (!url.ipv6 && !online::isPlainHostName(url.host))
        refuse(shown(text) + " has a host with a character a host name cannot hold");
    RedisAddress address;
    address.host = url.host;
    // With no port in the text, the address keeps the 6379 it was built with.
    if (url.hasPort) {
        if (url.port.empty()) refuse(shown(text) + " ends in : without a port");
        std::optional<unsigned> port = online::portNumber(url.port);
        if (!port) refuse(shown(text) + " has a port that is not a number from 1 to 65535");
        address.port = static_cast<std::uint16_t>(*port);
    }
    return address;
}

}  // namespace vorx::store
