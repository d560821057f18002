#include "server/tls/tls_context.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace vorx::server {

namespace {

constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// OpenSSL's reason for the last failure, without its codes.
std::string openSslReason() {
    // Read before the queue is cleared, which would lose it; an empty queue gives the fallback
    // text.
    unsigned long e = ERR_peek_last_error();
    ERR_clear_error();
    const char* reason = e ? ERR_reason_error_string(e) : nullptr;
    return reason ? reason : "not readable as PEM";
}

// Opening the file here lets a missing one be reported with the system's reason from errno.
void checkReadable(const std::string& option, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw TlsError(option + " " + file + ": cannot read it (" + std::strerror(errno) + ")");
}

}  // namespace

boost::asio::ssl::context makeTlsContext(const std::string& certificateFile, const std::string& keyFile) {
    checkReadable("--tls-cert", certificateFile);
    checkReadable("--tls-key", keyFile);
    boost::asio::ssl::context context(boost::asio::ssl::context::tls_server);
    SSL_CTX* ctx = context.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // Under TLS 1.2, only forward-secret AEAD suites: the CBC ones are
    // open to padding-oracle timing attacks. (TLS 1.3 has only AEAD.)
    if (SSL_CTX_set_cipher_list(ctx, kTls12Ciphers) != 1) throw TlsError("cannot set the TLS 1.2 cipher suites");
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(ctx, certificateFile.c_str()) != 1)
        throw TlsError("--tls-cert " + certificateFile + ": not a PEM certificate (" + openSslReason() + ")");
    // The key is read apart from its use, so that a key that is no key and
    // a key of another certificate are told apart.
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(keyFile.c_str(), "r"), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key) throw TlsError("--tls-key " + keyFile + ": not a PEM private key (" + openSslReason() + ")");
    if (SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
        ERR_clear_error();
        throw TlsError("--tls-key " + keyFile + ": is not the key of the certificate in " + certificateFile);
    }
    return context;
}

}  // namespace vorx::server
