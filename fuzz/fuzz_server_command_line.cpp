// The server's command line, arguments separated by NUL bytes: any list is
// read or refused with one line, never anything else; what is read holds
// values the server can use.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/server_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos) end = text.size();
        args.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    try {
        vorx::server::ServerOptions o = vorx::server::parseServerCommandLine(args, "/data", "/web");
        if (o.threads < 1 || o.threads > 64) __builtin_trap();
        if (o.scale.tlsCertificate.empty() != o.scale.tlsKey.empty()) __builtin_trap();
        if (!o.scale.publicUrl.empty() && o.scale.publicUrl.back() != '/') __builtin_trap();
        if (!o.scale.nodeName.empty() && !o.scale.redis) __builtin_trap();
    } catch (const vorx::server::ServerUsageError& e) {
        if (std::string(e.what()).find_first_of("\r\n") != std::string::npos) __builtin_trap();
    }
    return 0;
}
