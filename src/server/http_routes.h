#pragma once
// What an HTTP request may ask the server for: the page's own files (one
// folder, no sub-folders, nothing hidden), the list of public rooms, the
// WebSocket at /ws, the health line at /health, the metrics at /metrics. A target is read only as far as its path; the query
// (?room=CODE...) is the page's business. Nothing else is served.

#include <string>
#include <string_view>

namespace vorx::server {

struct Route {
    enum class Kind { File, RoomList, Socket, Health, Metrics, NotFound, BadRequest } kind = Kind::NotFound;
    std::string file;  // Kind::File: the name of the file in the page's folder
    std::string why;   // Kind::BadRequest: one line saying why
};

Route routeOf(std::string_view target);

// The Content-Type for a page file by its extension.
std::string contentTypeOf(std::string_view file);

// Whether a browser's Origin header fits the Host it asked: the page that
// opens a WebSocket must have come from this server. A client that sends
// no Origin (no browser) is let in; "null" (a file, a sandbox) is not.
bool originAllowed(std::string_view origin, std::string_view host);

// The host (and port) the room links sent to a WebSocket client start
// with: the Host it asked for when that is a plain printable host of at
// most 255 characters, else the host and port of the server's own address
// `ownUrl` ("SCHEME://HOST:PORT/"), whichever its scheme.
std::string linkHostOf(std::string_view hostHeader, std::string_view ownUrl);

}  // namespace vorx::server
