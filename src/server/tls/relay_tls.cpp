#include "server/tls/relay_tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>

#include "server/tls/tls_context.h"

namespace vorx::server {

namespace ssl = boost::asio::ssl;

ssl::context makeRelayTlsContext(const std::string& ownCertificateFile) {
    ssl::context context(ssl::context::tls_client);
    SSL_CTX* ctx = context.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // A machine without the usual authorities still trusts its own file.
    boost::system::error_code ignored;
    context.set_default_verify_paths(ignored);
    ERR_clear_error();
    if (!ownCertificateFile.empty()) {
        if (SSL_CTX_load_verify_locations(ctx, ownCertificateFile.c_str(), nullptr) != 1) {
            ERR_clear_error();
            throw TlsError("--tls-cert " + ownCertificateFile + ": cannot trust it for relaying");
        }
        // The shared certificate itself is enough, without its authority.
        X509_STORE_set_flags(SSL_CTX_get_cert_store(ctx), X509_V_FLAG_PARTIAL_CHAIN);
    }
    context.set_verify_mode(ssl::verify_peer);
    return context;
}

void prepareRelayHandshake(ssl::stream<boost::beast::tcp_stream&>& stream, const std::string& host,
                           std::shared_ptr<std::string> why) {
    boost::system::error_code notAnAddress;
    boost::asio::ip::make_address(host, notAnAddress);
    // A name is asked for by name, so that a server of several names shows
    // the right certificate; an address may not be sent so.
    if (notAnAddress) SSL_set_tlsext_host_name(stream.native_handle(), host.c_str());
    stream.set_verify_callback([matches = ssl::host_name_verification(host), host, why = std::move(why)](
                                   bool preverified, ssl::verify_context& v) {
        if (!preverified) {
            if (why->empty())
                *why = std::string("its certificate does not verify (") +
                       X509_verify_cert_error_string(X509_STORE_CTX_get_error(v.native_handle())) + ")";
            return false;
        }
        // Checked on the server's own certificate, at the end of the chain.
        if (matches(true, v)) return true;
        if (why->empty()) *why = "its certificate is not for " + host;
        return false;
    });
}

}  // namespace vorx::server
