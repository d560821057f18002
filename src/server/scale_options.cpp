/*
 * Turns the deployment options into checked values. readScaleOption takes one option at a time and
 * returns false for a name it does not handle; a bad value leaves as ServerUsageError. Rules that
 * span two options wait for checkScaleOptions, since options may come in either order.
 */
#include "server/scale_options.h"

#include "host/common/input_quote.h"

#include "server/server_options.h"
#include "server/store/room_directory.h"

namespace vorx::server {

namespace {

// An http:// or https:// address with a host, no query, no fragment, no
// character a link would have to escape; given back ending in "/".
std::string publicUrlOf(const std::string& text) {
    // Searching back from position 0 can match only at the start, so this is a prefix test;
    // capitals in the scheme are refused.
    const bool secure = text.rfind("https://", 0) == 0;
    if (!secure && text.rfind("http://", 0) != 0)
        throw ServerUsageError("--public-url must start with http:// or https://, not " + quoteInput(text));
    const std::string rest = text.substr(secure ? 8 : 7);
    if (rest.empty() || rest.front() == '/' || rest.front() == ':')
        throw ServerUsageError("--public-url has no host: " + quoteInput(text));
    if (text.size() > 200) throw ServerUsageError("--public-url is longer than 200 characters");
    for (char c : rest) {
        // '?', '#', '%' and '@' are not in the set, which keeps out queries, fragments, escapes
        // and user names without parsing.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string_view("-._~/:[]").find(c) != std::string_view::npos;
        if (!ok)
            throw ServerUsageError("--public-url may hold only letters, digits and - . _ ~ / : [ ], not " + quoteInput(text));
    }
    // The prefix check above guarantees text is not empty, so back() is valid.
    return text.back() == '/' ? text : text + "/";
}

}  // namespace

bool readScaleOption(const OptionValue& v, ScaleOptions& o) {
    if (v.option == "--redis") {
        try {
            o.redis = store::parseRedisAddress(v.value);
        } catch (const store::StoreError& e) {
            throw ServerUsageError(e.what());
        }
    } else if (v.option == "--node-name") {
        if (!store::validNodeName(v.value))
            throw ServerUsageError("--node-name is 1 to 64 of A-Z a-z 0-9 . _ -, not " + quoteInput(v.value));
        o.nodeName = v.value;
    } else if (v.option == "--public-url") {
        o.publicUrl = publicUrlOf(v.value);
    } else if (v.option == "--tls-cert" || v.option == "--tls-key") {
        // Empty means "not given" to checkScaleOptions, so an empty file name must stop here.
        if (v.value.empty()) throw ServerUsageError(v.option + " needs a file");
        (v.option == "--tls-cert" ? o.tlsCertificate : o.tlsKey) = v.value;
    } else {
        return false;
    }
    return true;
}

void checkScaleOptions(const ScaleOptions& o) {
    if (o.tlsCertificate.empty() != o.tlsKey.empty())
        throw ServerUsageError("--tls-cert and --tls-key go together");
    if (!o.nodeName.empty() && !o.redis) throw ServerUsageError("--node-name names a node of a shared store: give --redis too");
}

std::string defaultNodeName(const std::string& hostName, unsigned port) {
    std::string name;
    for (char c : hostName)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-')
            name.push_back(c);
    if (name.empty()) name = "node";
    // 50 characters, the dash and a port of at most five digits make 56, within the 64 a node name
    // may have: "my host" and 8080 give "myhost-8080".
    name = name.substr(0, 50);
    return name + "-" + std::to_string(port);
}

}  // namespace vorx::server
