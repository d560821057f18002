// The runner in a room of a server that serves TLS (--tls-cert, --tls-key,
// with a certificate made at test time): https:// links join over wss,
// the server's certificate trusted with --ca. A certificate that does not
// verify, or names another host, ends the client at once with one line and
// nothing sent; a link that asks for TLS is never played in plain text.

#include <gtest/gtest.h>

#include "client_process.h"
#include "host/common/replay_file.h"
#include "server_process.h"
#include "support/scratch_dir.h"
#include "support/self_signed.h"
#include "support/shell_command.h"

namespace vorx::test {
namespace {

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(NativeTlsJoin, HttpsLinksJoinOverWssWhenTheServersCertificateIsTrusted) {
    ScratchDir dir;
    CertificateFiles cert = makeSelfSignedCertificate(dir);
    ASSERT_TRUE(cert.made) << cert.output;
    ServerProcess server(dir.file("rooms"), dir.file("server.log"), {"--tls-cert", cert.certificate, "--tls-key", cert.key});
    ASSERT_EQ(server.url().rfind("https://", 0), 0u) << server.url();

    ClientProcess maker({"--new-room", server.url(), "--ca", cert.certificate, "--seed", "7", "--keys", "sAnn{Enter}"},
                        dir.file("maker.out"), dir.file("maker.err"));
    EXPECT_EQ(maker.wait(), 0) << maker.err();
    EXPECT_EQ(maker.err(), "");
    const std::string link = firstLine(maker.out());
    ASSERT_EQ(link.rfind(server.url() + "?room=", 0), 0u) << maker.out();
    // The next seat joins by the room's https:// link and types its name.
    ClientProcess joiner({"--join", link, "--ca", cert.certificate, "--seat", "2", "--keys", "Bob{Enter}", "--linger", "1"},
                         dir.file("joiner.out"), dir.file("joiner.err"));
    EXPECT_EQ(joiner.wait(), 0) << joiner.err();
    EXPECT_EQ(joiner.err(), "");
    EXPECT_EQ(readReplayFile(dir.file("rooms/" + link.substr(link.find("room=") + 5) + ".replay")).keys,
              (KeyList{"s", "A", "n", "n", "\r", "B", "o", "b", "\r"}));
}

TEST(NativeTlsJoin, ACertificateThatDoesNotVerifyIsOneLineAndNothingSent) {
    ScratchDir dir;
    CertificateFiles cert = makeSelfSignedCertificate(dir);
    CertificateFiles other = makeSelfSignedCertificate(dir, "other");
    CertificateFiles elsewhere = makeSelfSignedCertificate(dir, "elsewhere", "DNS:elsewhere.test");
    ASSERT_TRUE(cert.made && other.made && elsewhere.made) << cert.output << other.output << elsewhere.output;
    ServerProcess server(dir.file("rooms"), dir.file("server.log"), {"--tls-cert", cert.certificate, "--tls-key", cert.key});
    // Its certificate trusted, but made for another host than the one dialled.
    ServerProcess misnamed(dir.file("rooms2"), dir.file("misnamed.log"),
                           {"--tls-cert", elsewhere.certificate, "--tls-key", elsewhere.key});
    ASSERT_FALSE(server.url().empty());
    ASSERT_FALSE(misnamed.url().empty());
    const std::string at = "127.0.0.1:" + std::to_string(server.port());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {"the system's authorities", {"--new-room", server.url()},
         "vorx-script: cannot trust the room server at " + at + ": its certificate does not verify (self-signed certificate)"},
        {"another authority", {"--new-room", server.url(), "--ca", other.certificate},
         "vorx-script: cannot trust the room server at " + at + ": its certificate does not verify (self-signed certificate)"},
        {"a certificate for another name", {"--new-room", misnamed.url(), "--ca", elsewhere.certificate},
         "vorx-script: cannot trust the room server at 127.0.0.1:" + std::to_string(misnamed.port()) +
             ": its certificate is not for 127.0.0.1"},
        {"a --ca file of no certificate", {"--new-room", server.url(), "--ca", cert.key},
         "vorx-script: --ca " + cert.key + ": holds no PEM certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--keys", "s", "--reconnect-for", "30"});
        ClientProcess client(args, dir.file("client.out"), dir.file("client.err"));
        // At once: a certificate refused is not tried again.
        EXPECT_EQ(client.wait(std::chrono::seconds(10)), 2) << client.err();
        EXPECT_EQ(client.err(), c.line + "\n");
        EXPECT_EQ(client.out(), "");
    }
    EXPECT_EQ(server.log().find("created"), std::string::npos) << server.log();
    EXPECT_EQ(misnamed.log().find("created"), std::string::npos) << misnamed.log();
}

TEST(NativeTlsJoin, AnHttpsLinkToAPlainServerIsNeverPlayedInPlainText) {
    ScratchDir dir;
    ServerProcess plain(dir.file("rooms"), dir.file("server.log"));
    ASSERT_EQ(plain.url().rfind("http://", 0), 0u) << plain.url();
    const std::string secureUrl = "https://" + plain.url().substr(7);
    ClientProcess client({"--new-room", secureUrl, "--keys", "s", "--reconnect-for", "1"}, dir.file("client.out"),
                         dir.file("client.err"));
    EXPECT_EQ(client.wait(std::chrono::seconds(20)), 4) << client.err();
    EXPECT_EQ(client.err().rfind("vorx-script: gave up: no line to the server at " + secureUrl + " for 1 s: cannot reach ", 0), 0u)
        << client.err();
    EXPECT_EQ(client.out(), "");
    EXPECT_EQ(plain.log().find("created"), std::string::npos) << plain.log();
}

}  // namespace
}  // namespace vorx::test
