/*
 * Decides on one upgrade request by checks that each may end it with a status and a line, and
 * fills an Admission along the way. The connection arrives already counted, so a relayed client's
 * count has to be moved from the relaying server's address to its own. The result's address and
 * counted flag tell the caller what is still held.
 */
#include "server/upgrade_admission.h"

#include <optional>

#include "server/http_routes.h"
#include "server/relay.h"
#include "server/relay_headers.h"
#include "server/server.h"

namespace vorx::server {

namespace http = boost::beast::http;

Admission admitUpgrade(const http::request<http::string_body>& req, Server& server, std::string address) {
    Admission a;
    a.address = std::move(address);
    // Returns a copy of `a`, so any other field must be set before this is called.
    auto refuse = [&a](http::status status, std::string line) {
        a.status = status;
        a.refusal = std::move(line);
        return a;
    };
    if (server.stopping()) return refuse(http::status::service_unavailable, "the server is restarting\n");
    if (!originAllowed(req[http::field::origin], req[http::field::host]))
        return refuse(http::status::forbidden, "a page from another site may not open this server's rooms\n");
    const std::string secret = server.relaySecret();
    std::string linkBase;
    if (!secret.empty() && !req[kRelaySecretHeader].empty()) {
        // Another server of the store passes a client on: the limits
        // are the client's, not that server's.
        std::optional<RelayedClient> relayed =
            readRelayHeaders(req[kRelaySecretHeader], req[kRelayForHeader], req[kRelayLinkHeader], secret);
        if (!relayed) return refuse(http::status::forbidden, "not a relay of this server's store\n");
        linkBase = relayed->linkBase;
        // Must run while a.address is still the relaying server's, since the next line overwrites
        // it.
        server.release(a.address);
        a.address = relayed->address;
        if (!server.admit(a.address)) {
            // The old count is released and the new one refused, so nothing is left to release for
            // this connection.
            a.counted = false;
            return refuse(http::status::service_unavailable, "too many connections from this address\n");
        }
    }
    const std::string host = linkHostOf(req[http::field::host], server.url());
    a.linkBase = linkBase.empty() ? server.linkBaseFor(host) : linkBase;
    a.admitted = true;
    return a;
}

}  // namespace vorx::server
