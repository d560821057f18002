/*
 * Parses the upkeep options one at a time into UpkeepOptions, and answers whether an address may
 * read the metrics under the chosen access. A bad value throws ServerUsageError before its field
 * is assigned, so the earlier setting stays.
 */
#include "server/upkeep_options.h"

#include <charconv>

#include <boost/asio/ip/address.hpp>

#include "host/common/input_quote.h"
#include "server/server_options.h"

namespace vorx::server {

namespace {

long long wholeNumber(const OptionValue& v, long long lowest, long long highest) {
    long long n = 0;
    auto [ptr, ec] = std::from_chars(v.value.data(), v.value.data() + v.value.size(), n);
    // from_chars takes no leading space or plus sign and stops at the first non-digit, so "10x"
    // fails on ptr; both bounds are themselves accepted.
    if (v.value.empty() || ec != std::errc{} || ptr != v.value.data() + v.value.size() || n < lowest || n > highest)
        throw ServerUsageError(v.option + " needs a whole number from " + std::to_string(lowest) + " to " +
                               std::to_string(highest) + ", not " + quoteInput(v.value));
    return n;
}

}  // namespace

bool readUpkeepOption(const OptionValue& v, UpkeepOptions& o) {
    if (v.option == "--unload-after") {
        // The upper bound is a week, 604800 seconds.
        o.unloadAfter = std::chrono::seconds(wholeNumber(v, 0, 7 * 24 * 3600));
    } else if (v.option == "--keep-days") {
        o.keepDays = static_cast<int>(wholeNumber(v, 0, 100000));
    } else if (v.option == "--rooms-in-memory") {
        o.roomsInMemory = static_cast<std::size_t>(wholeNumber(v, 1, 10000000));
    } else if (v.option == "--metrics") {
        if (v.value == "loopback")
            o.metrics = MetricsAccess::Loopback;
        else if (v.value == "any")
            o.metrics = MetricsAccess::Any;
        else if (v.value == "off")
            o.metrics = MetricsAccess::Off;
        else
            throw ServerUsageError("--metrics needs loopback, any or off, not " + quoteInput(v.value));
    } else {
        // Not an option of this group: `o` is untouched and nothing is thrown, which sets it apart
        // from a bad value.
        return false;
    }
    return true;
}

bool metricsReadableFrom(MetricsAccess access, const std::string& address) {
    namespace ip = boost::asio::ip;
    // Any and Off are settled here without parsing the address.
    if (access != MetricsAccess::Loopback) return access == MetricsAccess::Any;
    boost::system::error_code bad;
    ip::address a = ip::make_address(address, bad);
    if (bad) return false;
    if (a.is_v6() && a.to_v6().is_v4_mapped()) a = ip::make_address_v4(ip::v4_mapped, a.to_v6());
    return a.is_loopback();
}

}  // namespace vorx::server
