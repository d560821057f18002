// The server's TLS context from a certificate made at test time: a client
// that trusts the certificate completes a handshake for 127.0.0.1, and
// files that cannot serve are refused at start-up with one line.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <thread>

#include "server/tls/tls_context.h"
#include "support/self_signed.h"

namespace vorx::server {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Serves one TLS connection on 127.0.0.1 with `context`, writing "hello"
// after the handshake; gives what a client that trusts `caFile` read, or
// the client's error.
std::string handshakeWith(asio::ssl::context& context, const std::string& caFile, const std::string& hostName) {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto endpoint = acceptor.local_endpoint();
    std::thread server([&] {
        try {
            asio::ssl::stream<tcp::socket> s(acceptor.accept(), context);
            s.handshake(asio::ssl::stream_base::server);
            asio::write(s, asio::buffer(std::string("hello")));
            boost::system::error_code ignored;
            s.shutdown(ignored);
        } catch (const std::exception&) {
            // The client's side says what went wrong.
        }
    });
    std::string result;
    try {
        asio::io_context clientIo;
        asio::ssl::context clientContext(asio::ssl::context::tls_client);
        clientContext.load_verify_file(caFile);
        clientContext.set_verify_mode(asio::ssl::verify_peer);
        asio::ssl::stream<tcp::socket> c(clientIo, clientContext);
        c.set_verify_callback(asio::ssl::host_name_verification(hostName));
        c.next_layer().connect(endpoint);
        c.handshake(asio::ssl::stream_base::client);
        std::string got(5, '\0');
        asio::read(c, asio::buffer(got));
        result = got;
    } catch (const std::exception& e) {
        result = std::string("error: ") + e.what();
    }
    server.join();
    return result;
}

TEST(TlsContext, AClientThatTrustsTheCertificateCompletesAHandshake) {
    test::ScratchDir scratch;
    test::CertificateFiles files = test::makeSelfSignedCertificate(scratch);
    ASSERT_TRUE(files.made) << files.output;
    asio::ssl::context context = makeTlsContext(files.certificate, files.key);
    EXPECT_EQ(handshakeWith(context, files.certificate, "127.0.0.1"), "hello");
    // The same certificate for another name is not trusted: the handshake
    // really checks something.
    EXPECT_NE(handshakeWith(context, files.certificate, "example.org").rfind("error: ", 0), std::string::npos);
    // Nor is a certificate the client does not know.
    test::CertificateFiles other = test::makeSelfSignedCertificate(scratch, "other");
    ASSERT_TRUE(other.made) << other.output;
    EXPECT_NE(handshakeWith(context, other.certificate, "127.0.0.1").rfind("error: ", 0), std::string::npos);
}

TEST(TlsContext, RefusesFilesThatCannotServeWithOneLine) {
    test::ScratchDir scratch;
    test::CertificateFiles a = test::makeSelfSignedCertificate(scratch, "a");
    test::CertificateFiles b = test::makeSelfSignedCertificate(scratch, "b");
    ASSERT_TRUE(a.made && b.made) << a.output << b.output;
    const std::string garbage = scratch.write("garbage.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n");
    const std::string missing = scratch.file("missing.pem");
    struct Case {
        std::string certificate, key;
        std::string why;
    };
    const Case cases[] = {
        {missing, a.key, "--tls-cert " + missing + ": cannot read it"},
        {a.certificate, missing, "--tls-key " + missing + ": cannot read it"},
        {garbage, a.key, "--tls-cert " + garbage + ": not a PEM certificate"},
        {a.key, a.key, "--tls-cert " + a.key + ": not a PEM certificate"},
        {a.certificate, garbage, "--tls-key " + garbage + ": not a PEM private key"},
        {a.certificate, a.certificate, "--tls-key " + a.certificate + ": not a PEM private key"},
        {a.certificate, b.key, "--tls-key " + b.key + ": is not the key of the certificate in " + a.certificate},
    };
    for (const Case& c : cases) {
        try {
            makeTlsContext(c.certificate, c.key);
            ADD_FAILURE() << c.certificate << " + " << c.key << " was taken";
        } catch (const TlsError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(c.why, 0), 0u) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
    EXPECT_NO_THROW(makeTlsContext(b.certificate, b.key));
}

}  // namespace
}  // namespace vorx::server
