// What the server's HTTP side makes of a request target and of a browser's
// Origin and Host: a file it serves is one plain name in the page's folder,
// never a path out of it. The first byte splits the input into a target
// and an Origin/Host pair.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/http_routes.h"

using namespace vorx::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Route r = routeOf(text);
    if (r.kind == Route::Kind::File) {
        if (r.file.empty() || r.file.front() == '.' || r.file.find('/') != std::string::npos ||
            r.file.find('\\') != std::string::npos || r.file.find('\0') != std::string::npos)
            __builtin_trap();
        if (contentTypeOf(r.file).empty()) __builtin_trap();
    } else if (!r.file.empty()) {
        __builtin_trap();
    }
    if (r.kind == Route::Kind::BadRequest && (r.why.empty() || r.why.find('\n') != std::string::npos)) __builtin_trap();
    std::size_t cut = text.find('\n');
    if (cut != std::string_view::npos) {
        std::string_view origin = text.substr(0, cut), host = text.substr(cut + 1);
        // A page may open the rooms only from the server it asked.
        if (originAllowed(origin, host) && !origin.empty()) {
            auto lower = [](std::string_view s) {
                std::string out(s);
                for (char& c : out)
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                return out;
            };
            std::string o = lower(origin), h = lower(host);
            if (host.empty() || (o != "http://" + h && o != "https://" + h)) __builtin_trap();
        }
    }
    return 0;
}
