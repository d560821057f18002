#pragma once
// The one reader of the addresses people and servers give the native
// programs: a room's link, a server's address for a new room, the shared
// store's redis://, another node's or a store's http(s)://. Each is an
// absolute URL (RFC 3986) that Boost.URL reads here into its parts; each
// caller then says what it takes of them and refuses the rest with a line
// of its own. The page does not build this: its address is read by the
// browser's own URL (page_panel.js), which hands the parameters over.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorx::online {

// Not an absolute URL; the message is one line, ready to follow the text.
struct UrlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // decoded; an IPv6 address without its brackets
    bool ipv6 = false;
    bool hasPort = false;  // "host:" has a port, empty
    std::string port;      // as written
    bool hasUserinfo = false, hasQuery = false, hasFragment = false;
    std::string path;  // decoded: "" or from "/"
    // The query's parameters in order, decoded ("+" is a space); a
    // parameter without "=" has an empty value.
    std::vector<std::pair<std::string, std::string>> parameters;
};

// Throws UrlError.
UrlParts readUrl(std::string_view text);

// True for a host name of letters, digits, "." and "-" (and "_", which
// some networks' names hold), or an IPv4 address.
bool isPlainHostName(std::string_view host);

// A port as written, 1..65535; nothing for anything else.
std::optional<unsigned> portNumber(std::string_view port);

}  // namespace vorx::online
