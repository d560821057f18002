/*
 * Turns the text of an HTTP request into decisions, without touching the network or the disk. One
 * part sorts the request target into a route and names a page file's content type; the other
 * weighs the Origin and Host headers when a WebSocket is opened. The functions share no state and
 * may be called in any order.
 */
#include "server/http_routes.h"

#include <algorithm>

namespace vorx::server {

namespace {

// The ranges are spelled out, so the locale has no say. Slash, backslash and percent are left out,
// so "a%2Fb" is refused, not decoded.
bool fileNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

bool endsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

// Fixed paths are tried before file names, so a page file called "metrics" can't be reached. A
// return that sets no kind leaves the default, NotFound.
Route routeOf(std::string_view target) {
    Route r;
    if (target.empty() || target.front() != '/') {
        r.kind = Route::Kind::BadRequest;
        r.why = "the request target must be a path starting with /";
        return r;
    }
    // Measured before the query is cut off, so a long query counts too.
    if (target.size() > 2048) {
        r.kind = Route::Kind::BadRequest;
        r.why = "the request target is too long";
        return r;
    }
    std::string_view path = target.substr(0, target.find_first_of("?#"));
    if (path == "/") {
        r.kind = Route::Kind::File;
        r.file = "index.html";
        return r;
    }
    if (path == "/ws") {
        r.kind = Route::Kind::Socket;
        return r;
    }
    if (path == "/health") {
        r.kind = Route::Kind::Health;
        return r;
    }
    if (path == "/metrics") {
        r.kind = Route::Kind::Metrics;
        return r;
    }
    if (path == "/rooms.json") {
        r.kind = Route::Kind::RoomList;
        return r;
    }
    // The path still has its leading slash here, so substr(1) can't throw.
    std::string_view name = path.substr(1);
    // One plain name: no folders, no escapes, nothing hidden.
    if (name.empty() || name.size() > 128 || name.front() == '.') return r;
    for (char c : name)
        if (!fileNameChar(c)) return r;
    r.kind = Route::Kind::File;
    r.file = name;
    return r;
}

// Extensions are matched by case: "A.PNG" goes out as application/octet-stream.
std::string contentTypeOf(std::string_view file) {
    if (endsWith(file, ".html")) return "text/html; charset=utf-8";
    if (endsWith(file, ".js")) return "text/javascript; charset=utf-8";
    if (endsWith(file, ".wasm")) return "application/wasm";
    if (endsWith(file, ".css")) return "text/css; charset=utf-8";
    if (endsWith(file, ".json")) return "application/json";
    if (endsWith(file, ".webmanifest")) return "application/manifest+json";
    if (endsWith(file, ".png")) return "image/png";
    if (endsWith(file, ".svg")) return "image/svg+xml";
    if (endsWith(file, ".ico")) return "image/x-icon";
    if (endsWith(file, ".txt") || endsWith(file, ".replay")) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

bool originAllowed(std::string_view origin, std::string_view host) {
    if (origin.empty()) return true;
    if (host.empty()) return false;
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
            char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
            if (x != y) return false;
        }
        return true;
    };
    for (std::string_view scheme : {"http://", "https://"})
        if (origin.substr(0, scheme.size()) == scheme && same(origin.substr(scheme.size()), host)) return true;
    return false;
}

std::string linkHostOf(std::string_view hostHeader, std::string_view ownUrl) {
    const bool printable = std::all_of(hostHeader.begin(), hostHeader.end(), [](char c) {
        return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x7f;
    });
    // all_of is true for an empty header, hence the separate test for one.
    if (!hostHeader.empty() && hostHeader.size() <= 255 && printable &&
        hostHeader.find_first_of("/?#\"'<>\\") == std::string_view::npos)
        return std::string(hostHeader);
    std::size_t start = ownUrl.find("://");
    start = start == std::string_view::npos ? 0 : start + 3;
    const std::size_t end = ownUrl.find('/', start);
    return std::string(ownUrl.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace vorx::server
