#pragma once
// The TLS a server speaks as a client, when it relays a client of a room
// to the server of its store that serves the room (relay.h). The relay
// sends the store's relay secret and the client's join, token and all, so
// the other end must prove to be the server it is said to be: its
// certificate is verified, and must name the host the relay dials.
//
// It trusts the machine's usual authorities (OpenSSL's default paths, which
// SSL_CERT_FILE and SSL_CERT_DIR can change) and the certificate file this
// server itself serves, if it serves TLS: the servers of one store usually
// share one certificate, or one made by the same private authority, which
// no public one knows. A certificate of that file is trusted by itself, so
// a shared certificate need not bring its authority along.
//
// A server that serves plain http relays to an https one all the same,
// verifying it against the usual authorities only.

#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/tcp_stream.hpp>

namespace vorx::server {

// One context for all the relays of a server, made once at start-up.
// `ownCertificateFile` is --tls-cert (empty when the server serves plain
// http); throws TlsError (tls_context.h) when it cannot be read.
boost::asio::ssl::context makeRelayTlsContext(const std::string& ownCertificateFile);

// Sets up `stream` (of a context above) for a handshake with `host`: the
// name the handshake asks for (for a host name; an address is sent none),
// and the check of the certificate against `host`. When the certificate is
// refused, `why` is given the reason, one line such as "its certificate
// does not verify (self-signed certificate)", before the handshake fails.
void prepareRelayHandshake(boost::asio::ssl::stream<boost::beast::tcp_stream&>& stream, const std::string& host,
                           std::shared_ptr<std::string> why);

}  // namespace vorx::server
