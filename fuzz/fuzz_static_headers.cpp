// What the server makes of the two request headers that decide how a page
// file is sent: Accept-Encoding (packed or not) and If-None-Match (sent
// again or 304). The first newline splits the input into the two. Neither
// reader may take a header that does not name what it answers for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/static_files.h"

using namespace vorx::server;

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t cut = text.find('\n');
    std::string_view encoding = text.substr(0, cut);
    std::string_view tags = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    if (takesGzip(encoding) && lower(encoding).find("gzip") == std::string::npos &&
        encoding.find('*') == std::string_view::npos)
        __builtin_trap();
    // The tag the server makes for a file; a header that matches it names it.
    const std::string etag = "\"7d0-17a2b3c4d5e6f-gz\"";
    if (etagMatches(tags, etag) && tags.find(etag) == std::string_view::npos && tags.find('*') == std::string_view::npos)
        __builtin_trap();
    // Whatever else the header holds, a list that names the tag matches it.
    std::string listed = std::string(tags.substr(0, tags.find(','))) + ", " + etag;
    if (!etagMatches(listed, etag)) __builtin_trap();
    return 0;
}
