#include "online/url_parts.h"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vorx::online {

namespace urls = boost::urls;

UrlParts readUrl(std::string_view text) {
    // The fragment is set aside before the library reads the rest: no
    // reader takes one, and this version of the library reads the query
    // wrongly before one (an empty query then even sends its parameters'
    // walk out of bounds). "#" stands only there in a well-formed address.
    const std::size_t hash = text.find('#');
    const bool hasFragment = hash != std::string_view::npos;
    boost::system::result<urls::url_view> read = urls::parse_absolute_uri(text.substr(0, hash));
    if (!read) throw UrlError("is not a well-formed address (" + read.error().message() + ")");
    const urls::url_view& url = *read;
    // After an authority the path is empty or starts with "/" (RFC 3986,
    // path-abempty), which this version of the library does not hold to:
    // "h:1:2" or "h:12x" would read as a port and a path.
    if (url.has_authority() && !url.encoded_path().empty() && url.encoded_path().front() != '/')
        throw UrlError("is not a well-formed address (what follows the host or port is neither a port nor a path)");
    UrlParts parts;
    parts.scheme = url.scheme();
    std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (url.host_type() == urls::host_type::ipvfuture) throw UrlError("has an address in [ ] that is not IPv6");
    parts.ipv6 = url.host_type() == urls::host_type::ipv6;
    parts.host = url.host_address();
    parts.hasPort = url.has_port();
    parts.port = url.port();
    parts.hasUserinfo = url.has_userinfo();
    parts.hasQuery = url.has_query();
    parts.hasFragment = hasFragment;
    parts.path = url.path();
    for (const urls::param& p : url.params()) parts.parameters.emplace_back(p.key, p.value);
    return parts;
}

bool isPlainHostName(std::string_view host) {
    return !host.empty() && host.size() <= 253 &&
           host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
               std::string_view::npos;
}

std::optional<unsigned> portNumber(std::string_view port) {
    unsigned v = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || v < 1 || v > 65535) return std::nullopt;
    return v;
}

}  // namespace vorx::online
