/*
 * Turns the relay headers of an upgrade into the client's address and link base, reading neither
 * until the secret matches.
 */
#include "server/relay_headers.h"

#include <algorithm>

#include <boost/asio/ip/address.hpp>

#include "server/tls/secrets.h"

namespace vorx::server {

std::optional<RelayedClient> readRelayHeaders(std::string_view secretHeader, std::string_view forHeader,
                                              std::string_view linkHeader, const std::string& secret) {
    // An empty secret is turned away first, or a request without the header would match it.
    if (secret.empty() || !sameSecret(secretHeader, secret)) return std::nullopt;
    boost::system::error_code bad;
    const std::string address(forHeader);
    boost::asio::ip::make_address(address, bad);
    if (bad) return std::nullopt;
    RelayedClient c{address, ""};
    const std::string link(linkHeader);
    const bool printable = std::all_of(link.begin(), link.end(), [](char ch) { return ch > ' ' && ch != '\x7f'; });
    // The prefix tests come first, so back() is never called on an empty string.
    if ((link.rfind("http://", 0) == 0 || link.rfind("https://", 0) == 0) && link.size() <= 260 && link.back() == '/' &&
        printable && link.find_first_of("\"'<>\\?#") == std::string::npos)
        c.linkBase = link;
    return c;
}

}  // namespace vorx::server
