#pragma once
// The server's TLS, for `--tls-cert FILE --tls-key FILE`: one context made
// at start-up from a PEM certificate (the chain may follow it in the same
// file) and its private key, which every https and wss connection of the
// port shares. A page loaded over https may open only wss://, so both go
// through this one context on the one port.
//
// Only TLS 1.2 and later is offered, without compression or renegotiation
// started by the client. Files that are missing, unreadable, not PEM, or a
// key that is not the certificate's are refused at start-up with one line
// naming the file, rather than at the first connection.

#include <boost/asio/ssl/context.hpp>
#include <stdexcept>
#include <string>

namespace vorx::server {

struct TlsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

boost::asio::ssl::context makeTlsContext(const std::string& certificateFile, const std::string& keyFile);

}  // namespace vorx::server
