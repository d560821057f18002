#pragma once
// The page's files, read from the --web folder for one request. Only a
// regular file that lies inside that folder once every link is resolved is
// ever read: a folder, a device, a FIFO, a socket, or a symlink that leads
// out of the folder reads as missing, and nothing here throws or blocks
// (a FIFO is opened without waiting for a writer, and refused by its kind).
//
// A file the build packed beside it as NAME.gz, no older than NAME, is sent
// in its place to a browser that takes gzip. Each answer carries an ETag
// made of the size and time of the bytes sent, so a browser that has them
// already is told 304 and sent nothing again.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorx::server {

struct StaticAsk {
    std::string_view file;         // a plain name (routeOf checked it)
    bool takesGzip = false;        // Accept-Encoding names gzip
    std::string_view ifNoneMatch;  // the ETags the browser holds, as sent
};

struct StaticAnswer {
    enum class Kind { Body, NotModified, Missing } kind = Kind::Missing;
    std::string body;  // Kind::Body
    std::string etag;  // Body and NotModified
    bool gzip = false;  // the body is NAME.gz's
};

// Files past this are not the page's and are not read into memory.
inline constexpr std::uint64_t kMaxStaticFile = 64ull << 20;

StaticAnswer readStaticFile(const std::string& root, const StaticAsk& ask);

// Whether an Accept-Encoding header takes gzip (and does not refuse it with q=0).
bool takesGzip(std::string_view acceptEncoding);

// Whether an If-None-Match header names `etag` (or is "*").
bool etagMatches(std::string_view ifNoneMatch, std::string_view etag);

// The headers that keep the page to itself, sent with every answer: its
// scripts only from this server (and its WebAssembly compiled, which
// 'wasm-unsafe-eval' allows), its sockets only to this server, never in
// another site's frame, no address sent on to a link, and over https the
// browser told to come back only over https.
std::vector<std::pair<std::string, std::string>> pageSafetyHeaders(bool secure);

}  // namespace vorx::server
