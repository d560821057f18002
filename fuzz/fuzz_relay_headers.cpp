// The headers another server of the store sends with a relayed client's
// upgrade, from fuzzed bytes split at zero bytes into the secret, the
// client's address and its link base: a client is taken only with the
// servers' own secret and a numeric address, and a link base only when it
// is a plain http(s) address ending in "/".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "server/relay_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && parts.size() < 3)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    parts.resize(3);
    const std::string secret = "0123456789abcdef0123456789abcdef";
    // The fuzzer finds the secret by itself rarely; half the inputs carry it.
    if (size > 0 && data[0] % 2) parts[0] = secret;
    auto relayed = vorx::server::readRelayHeaders(parts[0], parts[1], parts[2], secret);
    if (!relayed) return 0;
    if (parts[0] != secret) std::abort();
    boost::system::error_code bad;
    boost::asio::ip::make_address(relayed->address, bad);
    if (bad || relayed->address != parts[1]) std::abort();
    const std::string& link = relayed->linkBase;
    if (link.empty()) return 0;
    if (link != parts[2] || link.size() > 260 || link.back() != '/') std::abort();
    if (link.rfind("http://", 0) != 0 && link.rfind("https://", 0) != 0) std::abort();
    for (char c : link)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f' || c == '"' || c == '<' || c == '>') std::abort();
    // Nor is an empty secret ever one.
    if (vorx::server::readRelayHeaders("", parts[1], parts[2], "")) std::abort();
    return 0;
}
