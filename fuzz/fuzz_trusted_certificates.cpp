// The file of --ca from fuzzed bytes: the certificates the window and the
// runner trust for an https:// server are taken, or refused with the one
// kind of line, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/common/input_error.h"
#include "host/net/websocket_client.h"

using namespace vorx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineSecurity security;
    security.tls = true;
    security.authorities.assign(reinterpret_cast<const char*>(data), size);
    security.authoritiesSource = "--ca fuzzed.pem";
    // Nothing fuzzed may leave the system's authorities in place unasked.
    if (security.authorities.empty()) return 0;
    try {
        WebSocketClient client(security);
        if (client.connected()) std::abort();
    } catch (const InputError& e) {
        std::string m = e.what();
        if (m.rfind("--ca fuzzed.pem: ", 0) != 0 || m.size() > 400 || m.find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
