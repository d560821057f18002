#pragma once
// Whether an upgrade to the rooms' WebSocket at /ws is let in: not while
// the server is stopping, not from a page of another site (the Origin
// against the Host, http_routes.h), not with a relay's headers that do not
// carry the secret of this server's store (relay_headers.h), and not past
// the connections one address may hold at once. A client another server of
// the store relays is counted at its own address, not at that server's.

#include <string>

#include <boost/beast/http.hpp>

namespace vorx::server {

class Server;

struct Admission {
    bool admitted = false;
    // Refused: the status and the one line the client is answered.
    boost::beast::http::status status = boost::beast::http::status::ok;
    std::string refusal;
    // The address the client is counted at now, and whether it still is.
    std::string address;
    bool counted = true;
    // Admitted: what the room links sent to it start with.
    std::string linkBase;
};

// `address` is the connection's, already counted by the server.
Admission admitUpgrade(const boost::beast::http::request<boost::beast::http::string_body>& req, Server& server,
                       std::string address);

}  // namespace vorx::server
