/*
 * Turns deployment options from text into checked values, in two passes. readDeploymentOption
 * takes one option at a time and judges its value alone, since the options may come in any order;
 * checkDeploymentOptions then judges the finished set, so it must run after the last option is
 * read. Both read an empty string, an empty list or an unset optional as "not given". Each refusal
 * here is a ServerUsageError that names the option. defaultNodeName stands apart and only builds a
 * name from its arguments.
 */
#include "server/deployment_options.h"

#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "host/common/input_quote.h"
#include "online/url_parts.h"

#include "server/server_options.h"
#include "server/store/room_directory.h"
#include "server/store/sentinel.h"

namespace vorx::server {

namespace {

// An http:// or https:// address with a host, no query, no fragment, no
// character a link would have to escape; given back ending in "/".
std::string urlOf(const std::string& option, const std::string& text, online::UrlParts* read = nullptr) {
    // With position 0, rfind looks only at the start. Passing this also means the text is not
    // empty, which text.back() below relies on.
    if (text.rfind("https://", 0) != 0 && text.rfind("http://", 0) != 0)
        throw ServerUsageError(option + " must start with http:// or https://, not " + quoteInput(text));
    if (text.size() > 200) throw ServerUsageError(option + " is longer than 200 characters");
    if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/:[]") !=
        std::string::npos)
        throw ServerUsageError(option + " may hold only letters, digits and - . _ ~ / : [ ], not " + quoteInput(text));
    online::UrlParts url;
    try {
        url = online::readUrl(text);
    } catch (const online::UrlError& e) {
        throw ServerUsageError(option + " " + quoteInput(text) + " " + e.what());
    }
    if (url.host.empty()) throw ServerUsageError(option + " has no host: " + quoteInput(text));
    // The parts are those of the text as typed, before a "/" is added, so a caller can still see
    // an empty path.
    if (read) *read = url;
    return text.back() == '/' ? text : text + "/";
}

bool isWildcard(const std::string& address) {
    boost::system::error_code notAnAddress;
    const boost::asio::ip::address a = boost::asio::ip::make_address(address, notAnAddress);
    return !notAnAddress && a.is_unspecified();
}

// What another node dials: as a link's start, but only a host (a name, an
// IPv4 address or a bracketed IPv6 one, never a wildcard) and a port.
std::string nodeUrlOf(const std::string& text) {
    online::UrlParts parts;
    const std::string url = urlOf("--node-url", text, &parts);
    if (!parts.path.empty() && parts.path != "/")
        throw ServerUsageError("--node-url is SCHEME://HOST:PORT, with no path: " + quoteInput(text));
    if (!parts.hasPort) throw ServerUsageError("--node-url needs a port (SCHEME://HOST:PORT): " + quoteInput(text));
    if (!online::portNumber(parts.port))
        throw ServerUsageError("--node-url: the port must be a whole number from 1 to 65535, not " + quoteInput(parts.port));
    if (isWildcard(parts.host))
        throw ServerUsageError("--node-url must be an address the other servers can reach, not " + quoteInput(parts.host));
    return url;
}

}  // namespace

// False leaves `o` untouched, so the caller can try the option elsewhere. Each branch assigns only
// after its value has passed, so an option given twice keeps its last value.
bool readDeploymentOption(const OptionValue& v, DeploymentOptions& o) {
    if (v.option == "--redis") {
        try {
            o.redis = store::parseRedisAddress(v.value);
        } catch (const store::StoreError& e) {
            // The store's parsers throw their own error type; it is turned into the one this
            // function promises, with its text kept.
            throw ServerUsageError(e.what());
        }
    } else if (v.option == "--redis-sentinel") {
        try {
            o.sentinels = store::parseSentinelList(v.value);
        } catch (const store::StoreError& e) {
            throw ServerUsageError(e.what());
        }
    } else if (v.option == "--redis-master") {
        if (!store::validMasterName(v.value))
            throw ServerUsageError("--redis-master is the primary's name in Sentinel, 1 to 64 of A-Z a-z 0-9 . _ -, not " +
                                   quoteInput(v.value));
        o.redisMaster = v.value;
    } else if (v.option == "--redis-wait-ms") {
        unsigned ms = 0;
        auto [end, ec] = std::from_chars(v.value.data(), v.value.data() + v.value.size(), ms);
        // from_chars stops at the first character that is no digit, so "250ms" parses as 250 and
        // only the test of `end` refuses it. "-5" fails because the type is unsigned, and a number
        // too large for it sets `ec`.
        if (v.value.empty() || ec != std::errc{} || end != v.value.data() + v.value.size() || ms > 60000)
            throw ServerUsageError("--redis-wait-ms needs a whole number of milliseconds from 0 to 60000, not " +
                                   quoteInput(v.value));
        // A 0 given here still sets the optional, so with Sentinel replicaWait() returns 0 and not
        // its default of 1000 ms.
        o.redisWait = std::chrono::milliseconds(ms);
    } else if (v.option == "--node-name") {
        if (!store::validNodeName(v.value))
            throw ServerUsageError("--node-name is 1 to 64 of A-Z a-z 0-9 . _ -, not " + quoteInput(v.value));
        o.nodeName = v.value;
    } else if (v.option == "--public-url") {
        o.publicUrl = urlOf(v.option, v.value);
    } else if (v.option == "--node-url") {
        o.nodeUrl = nodeUrlOf(v.value);
    } else if (v.option == "--tls-cert" || v.option == "--tls-key") {
        // An empty value would later look like an option never given. The file itself is not
        // opened here.
        if (v.value.empty()) throw ServerUsageError(v.option + " needs a file");
        (v.option == "--tls-cert" ? o.tlsCertificate : o.tlsKey) = v.value;
    } else {
        return false;
    }
    return true;
}

void checkDeploymentOptions(const DeploymentOptions& o, const std::string& listenAddress) {
    // The two sides differ when exactly one of the files is given.
    if (o.tlsCertificate.empty() != o.tlsKey.empty())
        throw ServerUsageError("--tls-cert and --tls-key go together");
    if (o.redis && !o.sentinels.empty())
        throw ServerUsageError("--redis and --redis-sentinel each name the store: give one of them");
    if (!o.sentinels.empty() && o.redisMaster.empty())
        throw ServerUsageError("--redis-sentinel needs --redis-master NAME, the primary's name in Sentinel");
    if (!o.redisMaster.empty() && o.sentinels.empty())
        throw ServerUsageError("--redis-master names the primary Sentinel watches: give --redis-sentinel too");
    // This tests whether a wait was given, not its length: --redis-wait-ms 0 without a store is
    // refused too.
    if (o.redisWait && !o.sharedStore())
        throw ServerUsageError("--redis-wait-ms is how long a key waits for a replica of the store: give --redis too");
    // Only a name the user gave may be in `o` by now: a default filled in earlier would be refused
    // on a server without a store.
    if (!o.nodeName.empty() && !o.sharedStore())
        throw ServerUsageError("--node-name names a node of a shared store: give --redis too");
    if (!o.nodeUrl.empty() && !o.sharedStore())
        throw ServerUsageError("--node-url is where the other servers of a shared store reach this one: give --redis too");
    // Plain http to a TLS port never gets an answer. (An https address for
    // a plain server is left alone: something in front may speak TLS.)
    if (o.nodeUrl.rfind("http://", 0) == 0 && !o.tlsCertificate.empty())
        throw ServerUsageError("--node-url must start with https:// when the server serves TLS (--tls-cert)");
    // The other nodes relay clients to the address this one announces: a
    // wildcard is no address they can dial.
    if (o.sharedStore() && o.nodeUrl.empty() && isWildcard(listenAddress))
        throw ServerUsageError("--listen " +
                               (listenAddress.find(':') != std::string::npos ? "[" + listenAddress + "]" : listenAddress) +
                               " is no address the other servers can reach: give --node-url URL, the address they "
                               "reach this one at");
}

// The port tells apart servers on one machine: "my host" with port 8080 gives "myhost-8080".
std::string defaultNodeName(const std::string& hostName, unsigned port) {
    std::string name;
    for (char c : hostName)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-')
            name.push_back(c);
    // Reached when the machine's name is empty or has no character that may be kept.
    if (name.empty()) name = "node";
    // Cut before the port is added, so the port is never lost. 50 characters, a dash and at most 5
    // digits of a port make 56, within the 64 that --node-name allows.
    name = name.substr(0, 50);
    return name + "-" + std::to_string(port);
}

}  // namespace vorx::server
