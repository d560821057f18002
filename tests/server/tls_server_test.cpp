// vorx-server with --tls-cert and --tls-key: https and wss on its one port,
// with a certificate the test makes; room links start with https://. A
// client that speaks plain HTTP to it gets nothing, and a certificate that
// cannot serve stops the server at once with one line.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

#include "server/http_request.h"
#include "server/server_process.h"
#include "support/scratch_dir.h"
#include "support/self_signed.h"
#include "support/shell_command.h"

namespace vorx {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

// An HTTPS client whose constructor connects and completes the handshake, or throws. The stream is
// declared last so that it is destroyed before the io_context and the TLS context it was made
// from.
struct TlsClient {
    TlsClient(const std::string& caFile, std::uint16_t port) : context(asio::ssl::context::tls_client) {
        context.load_verify_file(caFile);
        context.set_verify_mode(asio::ssl::verify_peer);
        // The stream is made only now because it takes over the verify mode the context has at
        // this moment; a mode set on the context afterwards would not reach it.
        stream = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(io, context);
        // Trusting the certificate is not enough: it must also be made out to the address being
        // dialled.
        stream->set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
        beast::get_lowest_layer(*stream).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        beast::get_lowest_layer(*stream).expires_after(std::chrono::seconds(10));
        stream->handshake(asio::ssl::stream_base::client);
    }
    asio::io_context io;
    asio::ssl::context context;
    std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> stream;
};

TEST(TlsServer, ServesHttpsAndWssOnItsOnePort) {
    test::ScratchDir scratch;
    test::CertificateFiles cert = test::makeSelfSignedCertificate(scratch);
    ASSERT_TRUE(cert.made) << cert.output;
    test::ServerProcess server(scratch.file("rooms"), scratch.file("server.log"),
                               {"--tls-cert", cert.certificate, "--tls-key", cert.key});
    ASSERT_EQ(server.url().rfind("https://127.0.0.1:", 0), 0u) << server.url();

    {
        TlsClient c(cert.certificate, server.port());
        http::request<http::empty_body> req(http::verb::get, "/health", 11);
        req.set(http::field::host, "127.0.0.1");
        http::write(*c.stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(*c.stream, buffer, res);
        EXPECT_EQ(res.result(), http::status::ok);
        EXPECT_EQ(res.body(), "ok, 0 rooms\n");
        // Over https the browser is told to come back only over https.
        EXPECT_EQ(res["Strict-Transport-Security"], "max-age=31536000");
    }
    {
        TlsClient c(cert.certificate, server.port());
        websocket::stream<beast::ssl_stream<beast::tcp_stream>&> ws(*c.stream);
        ws.handshake("127.0.0.1:" + std::to_string(server.port()), "/ws");
        ws.write(asio::buffer(std::string(R"({"type":"create","v":1,"seed":7})")));
        nlohmann::json welcome = nlohmann::json::object();
        for (int i = 0; i < 10 && welcome.value("type", "") != "welcome"; ++i) {
            beast::flat_buffer buffer;
            ws.read(buffer);
            welcome = nlohmann::json::parse(beast::buffers_to_string(buffer.data()));
        }
        ASSERT_EQ(welcome.value("type", ""), "welcome") << welcome.dump();
        EXPECT_EQ(welcome["seed"], 7);
        const std::string link = welcome["link"];
        EXPECT_EQ(link.rfind("https://127.0.0.1:" + std::to_string(server.port()) + "/?room=", 0), 0u) << link;
        ws.close(websocket::close_code::normal);
    }
    // Plain HTTP to the TLS port: no HTTP answer comes back.
    EXPECT_EQ(test::httpRequest(server.port(), "/health").status, 0);
    EXPECT_EQ(server.stop(), 0) << server.log();
}

TEST(TlsServer, ACertificateThatCannotServeStopsTheServerWithOneLine) {
    test::ScratchDir scratch;
    // Both pairs are good by themselves, so the first case below can fail only because b's key
    // does not belong to a's certificate.
    test::CertificateFiles a = test::makeSelfSignedCertificate(scratch, "a");
    test::CertificateFiles b = test::makeSelfSignedCertificate(scratch, "b");
    ASSERT_TRUE(a.made && b.made);
    struct Case {
        std::vector<std::string> args;
        std::string line;
        int status;
    };
    // The exit status tells the two kinds of failure apart: 1 when the files do not fit together,
    // 2 when the command line itself is incomplete.
    const Case cases[] = {
        {{"--tls-cert", a.certificate, "--tls-key", b.key},
         "vorx-server: --tls-key " + b.key + ": is not the key of the certificate in " + a.certificate + "\n", 1},
        {{"--tls-cert", a.certificate}, "vorx-server: --tls-cert and --tls-key go together\n", 2},
        {{"--tls-key", a.key}, "vorx-server: --tls-cert and --tls-key go together\n", 2},
    };
    for (const Case& c : cases) {
        // Port 0 lets the system pick a free port, so a port already in use cannot be the reason
        // the server stops.
        std::string command = test::shellQuoted(VORX_SERVER_PATH) + " --listen 127.0.0.1:0 --data " +
                              test::shellQuoted(scratch.file("rooms"));
        for (const std::string& a : c.args) command += " " + test::shellQuoted(a);
        test::CommandResult r = test::runCommand(command + " </dev/null");
        EXPECT_EQ(r.status, c.status) << command;
        // The whole output is compared, so any further line, before or after the expected one,
        // fails the case.
        EXPECT_EQ(r.out, c.line) << command;
    }
}

// Under TLS 1.2 only forward-secret AEAD suites are offered: a client that
// offers only CBC suites (open to padding-oracle timing) is refused, one
// that offers GCM or ChaCha20 is served; TLS 1.1 is not spoken at all.
TEST(TlsServer, UnderTls12OnlyAeadSuitesAreOffered) {
    test::ScratchDir scratch;
    test::CertificateFiles cert = test::makeSelfSignedCertificate(scratch);
    ASSERT_TRUE(cert.made) << cert.output;
    test::ServerProcess server(scratch.file("rooms"), scratch.file("server.log"),
                               {"--tls-cert", cert.certificate, "--tls-key", cert.key});
    const struct {
        std::string options;
        bool served;
    } cases[] = {
        {"-tls1_2 -cipher ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"-tls1_2 -cipher ECDHE-ECDSA-CHACHA20-POLY1305", true},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES128-SHA", false},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES256-SHA384", false},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES128-SHA256", false},
        {"-tls1_1 -cipher ECDHE-ECDSA-AES128-SHA@SECLEVEL=0", false},
        {"-tls1_3", true},
    };
    for (const auto& c : cases) {
        test::CommandResult r = test::runCommand("openssl s_client -connect 127.0.0.1:" + std::to_string(server.port()) +
                                                 " " + c.options + " </dev/null 2>&1");
        // s_client names the suite it agreed on ("Cipher is ..."), or
        // "(NONE)" when the handshake failed.
        const bool served = r.status == 0 && r.out.find("Cipher is (NONE)") == std::string::npos &&
                            r.out.find("Cipher is ") != std::string::npos;
        EXPECT_EQ(served, c.served) << c.options << "\n" << r.out.substr(0, 2000);
    }
    EXPECT_EQ(server.stop(), 0) << server.log();
}

}  // namespace
}  // namespace vorx
