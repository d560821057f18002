// The server's options for a shared store, its links and TLS: what each
// takes, and the one line for what it does not.
#include <gtest/gtest.h>

#include "server/server_options.h"

namespace vorx::server {
namespace {

// The two paths are the same for every case, so the options alone decide the result. A refusal
// comes out as a thrown ServerUsageError.
ServerOptions parse(std::vector<std::string> args) { return parseServerCommandLine(args, "/data", "/web"); }

TEST(ScaleOptions, TakesAStoreANodeALinkAndTls) {
    // An empty command line is valid: the store is unset, while the link and the certificate are
    // empty strings.
    ServerOptions none = parse({});
    EXPECT_FALSE(none.scale.redis);
    EXPECT_EQ(none.scale.publicUrl, "");
    EXPECT_EQ(none.scale.tlsCertificate, "");

    ServerOptions o = parse({"--redis", "redis://10.0.0.5:6380", "--node-name", "eu-1", "--public-url",
                             "https://play.example", "--tls-cert", "c.pem", "--tls-key", "k.pem"});
    ASSERT_TRUE(o.scale.redis);
    EXPECT_EQ(o.scale.redis->host, "10.0.0.5");
    EXPECT_EQ(o.scale.redis->port, 6380);
    EXPECT_EQ(o.scale.nodeName, "eu-1");
    EXPECT_EQ(o.scale.publicUrl, "https://play.example/");  // links add ?room= after the slash
    EXPECT_EQ(o.scale.tlsCertificate, "c.pem");
    EXPECT_EQ(o.scale.tlsKey, "k.pem");
    // A bracketed IPv6 host, a port and a path are all taken, and since this link already ends in
    // a slash, no second one is added.
    EXPECT_EQ(parse({"--public-url", "http://[::1]:8080/vorx/"}).scale.publicUrl, "http://[::1]:8080/vorx/");
}

TEST(ScaleOptions, RefusesWithOneLineSayingWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    // Each row breaks one rule, and its second part is a fragment looked for in the message. No
    // list may be empty, because args.front() names the row when it fails.
    const Case cases[] = {
        {{"--redis", "127.0.0.1:6379"}, "does not start with redis://"},
        {{"--redis", "redis://h:0"}, "1 to 65535"},
        {{"--redis", "redis://a", "--redis", "redis://b"}, "given twice"},
        {{"--node-name", "a"}, "give --redis too"},
        {{"--redis", "redis://h", "--node-name", "a b"}, "--node-name is 1 to 64"},
        {{"--redis", "redis://h", "--node-name", ""}, "--node-name is 1 to 64"},
        {{"--public-url", "play.example"}, "must start with http:// or https://"},
        {{"--public-url", "https://"}, "has no host"},
        {{"--public-url", "https:///x"}, "has no host"},
        {{"--public-url", "https://a.example/?x=1"}, "may hold only"},
        {{"--public-url", "https://a.example/\"><script>"}, "may hold only"},
        {{"--public-url", "https://" + std::string(200, 'a')}, "longer than 200"},
        {{"--tls-cert", "c.pem"}, "go together"},
        {{"--tls-key", "k.pem"}, "go together"},
        {{"--tls-cert", "", "--tls-key", "k.pem"}, "--tls-cert needs a file"},
        // Control bytes in what is quoted back stay out of the one line.
        {{"--node-name\r\n"}, "unknown option --node-name\\r\\n (see"},
        {{"--public-url", "ftp://\nx"}, "not \"ftp://\\nx\""},
        {{"--listen", "1.2.3.4\n:80"}, "\"1.2.3.4\\n\""},
    };
    // ADD_FAILURE does not leave the loop, so one option wrongly taken still lets the later rows
    // run. An exception of another type is not caught here and ends the test.
    for (const Case& c : cases) {
        try {
            parse(c.args);
            ADD_FAILURE() << c.args.front() << " was taken";
        } catch (const ServerUsageError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.why), std::string::npos) << c.args.front() << ": " << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

TEST(ScaleOptions, TheDefaultNodeNameIsTheMachineAndThePort) {
    EXPECT_EQ(defaultNodeName("game-box.lan", 8080), "game-box.lan-8080");
    // The space and both accented letters are dropped, not replaced, which leaves "n" and "box".
    EXPECT_EQ(defaultNodeName("ünï box", 1), "nbox-1");
    EXPECT_EQ(defaultNodeName("", 2), "node-2");
    // The machine's part is cut to 50 characters and the port is kept whole: 50 + 6 = 56, within
    // the 64 that --node-name accepts.
    EXPECT_EQ(defaultNodeName(std::string(80, 'h'), 65535), std::string(50, 'h') + "-65535");
}

}  // namespace
}  // namespace vorx::server
