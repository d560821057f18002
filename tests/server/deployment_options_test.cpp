// The server's deployment options (a shared store, the node, its links and TLS): what each
// takes, and the one line for what it does not.
#include <gtest/gtest.h>

#include "server/server_options.h"

namespace vorx::server {
namespace {

// Passes argument lists to parseServerCommandLine with two fixed folders, then checks either the
// fields of the ServerOptions that come back or the text of the ServerUsageError thrown. Accepted
// command lines are compared field by field, refused ones by a fragment of the message, mostly
// from tables walked in a loop. The options depend on one another, so many rows carry a store
// option only to get past the check that asks for one. The default node name is tested apart from
// the parser, by calling defaultNodeName directly.
ServerOptions parse(std::vector<std::string> args) { return parseServerCommandLine(args, "/data", "/web"); }

TEST(DeploymentOptions, TakesAStoreANodeALinkAndTls) {
    // With no arguments the store is unset and the text options are empty strings, which is how
    // "not given" reads in these fields.
    ServerOptions none = parse({});
    EXPECT_FALSE(none.deployment.redis);
    EXPECT_EQ(none.deployment.publicUrl, "");
    EXPECT_EQ(none.deployment.tlsCertificate, "");

    ServerOptions o = parse({"--redis", "redis://127.0.0.5:6380", "--node-name", "eu-1", "--public-url",
                             "https://play.example", "--tls-cert", "c.pem", "--tls-key", "k.pem"});
    // Fatal on purpose: the next lines dereference redis, which must not happen when it is unset.
    ASSERT_TRUE(o.deployment.redis);
    EXPECT_EQ(o.deployment.redis->host, "127.0.0.5");
    EXPECT_EQ(o.deployment.redis->port, 6380);
    EXPECT_EQ(o.deployment.nodeName, "eu-1");
    EXPECT_EQ(o.deployment.publicUrl, "https://play.example/");  // links add ?room= after the slash
    EXPECT_EQ(o.deployment.tlsCertificate, "c.pem");
    EXPECT_EQ(o.deployment.tlsKey, "k.pem");
    // An address that already ends in a slash gets no second one, and a path and a bracketed IPv6
    // host are both taken. --node-url is stricter and refuses a path.
    EXPECT_EQ(parse({"--public-url", "http://[::1]:8080/vorx/"}).deployment.publicUrl, "http://[::1]:8080/vorx/");
}

TEST(DeploymentOptions, RefusesWithOneLineSayingWhy) {
    // The fragment in why must be specific enough to show which check refused the arguments, since
    // several checks could refuse the same list.
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    // The --node-url rows name a store first, because without one the refusal would be "give
    // --redis too" and the check meant would go untested. Ports are tried just outside both ends,
    // 0 and 65536. The long --public-url is 8 characters of scheme plus 200 letters, 208 in all
    // and so past 200. The wildcard address appears as [::], [0:0::0] and [0::0], so comparing the
    // text with one spelling would not be enough.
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
        {{"--redis", "redis://h", "--node-url", "127.0.0.1:80"}, "--node-url must start with http:// or https://"},
        {{"--redis", "redis://h", "--node-url", "http://:80"}, "--node-url has no host"},
        {{"--redis", "redis://h", "--node-url", "http://a.b"}, "--node-url needs a port"},
        {{"--redis", "redis://h", "--node-url", "http://a.b:"}, "from 1 to 65535, not \"\""},
        {{"--redis", "redis://h", "--node-url", "http://a.b:0"}, "from 1 to 65535"},
        {{"--redis", "redis://h", "--node-url", "http://a.b:65536"}, "from 1 to 65535"},
        {{"--redis", "redis://h", "--node-url", "http://a.b:8x"}, "is not a well-formed address"},
        {{"--redis", "redis://h", "--node-url", "http://a.b:80:81"}, "is not a well-formed address"},
        {{"--redis", "redis://h", "--node-url", "http://a.b:80/vorx/"}, "with no path"},
        {{"--redis", "redis://h", "--node-url", "http://a.b:80?x"}, "may hold only"},
        {{"--redis", "redis://h", "--node-url", "http://[::1:80"}, "is not a well-formed address"},
        {{"--redis", "redis://h", "--node-url", "http://[::1]80"}, "is not a well-formed address"},
        {{"--redis", "redis://h", "--node-url", "http://[nope]:80"}, "is not a well-formed address"},
        {{"--redis", "redis://h", "--node-url", "http://a[b]:80"}, "is not a well-formed address"},
        {{"--redis", "redis://h", "--node-url", "http://0.0.0.0:80"}, "can reach, not \"0.0.0.0\""},
        {{"--redis", "redis://h", "--node-url", "http://[::]:80"}, "can reach, not \"::\""},
        {{"--redis", "redis://h", "--node-url", "http://[0:0::0]:80"}, "can reach, not"},
        {{"--node-url", "http://127.0.0.11:8080"}, "give --redis too"},
        {{"--redis", "redis://h", "--node-url", "http://h:1", "--tls-cert", "c", "--tls-key", "k"},
         "must start with https:// when the server serves TLS"},
        {{"--redis", "redis://h", "--listen", "0.0.0.0:8080"}, "--listen 0.0.0.0 is no address the other servers can reach: give --node-url"},
        {{"--redis", "redis://h", "--listen", "[::]:8080"}, "--listen [::] is no address"},
        {{"--redis", "redis://h", "--listen", "[0::0]:8080"}, "give --node-url"},
        {{"--tls-cert", "c.pem"}, "go together"},
        {{"--tls-key", "k.pem"}, "go together"},
        {{"--tls-cert", "", "--tls-key", "k.pem"}, "--tls-cert needs a file"},
        // Control bytes in what is quoted back stay out of the one line.
        {{"--node-name\r\n"}, "unknown option --node-name\\r\\n (see"},
        {{"--public-url", "ftp://\nx"}, "not \"ftp://\\nx\""},
        {{"--listen", "1.2.3.4\n:80"}, "\"1.2.3.4\\n\""},
    };
    for (const Case& c : cases) {
        try {
            parse(c.args);
            // Reached only when parse returns instead of throwing. The failure is not fatal, so
            // the remaining rows still run.
            ADD_FAILURE() << c.args.front() << " was taken";
        } catch (const ServerUsageError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.why), std::string::npos) << c.args.front() << ": " << what;
            // Rows with control bytes in their arguments depend on this: the message must hold a
            // backslash and an n, not a real line break.
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

// --node-url: what the other nodes dial, so a host and a port and nothing
// else; a wildcard listening address with a store cannot do without it.
TEST(DeploymentOptions, TakesANodeUrlTheOtherNodesCanDial) {
    // A store without --listen or --node-url is accepted and nodeUrl stays empty, so the default
    // listening address is not refused the way a wildcard one is.
    EXPECT_EQ(parse({"--redis", "redis://h"}).deployment.nodeUrl, "");
    // One machine alone may listen everywhere: nobody relays to it.
    EXPECT_EQ(parse({"--listen", "0.0.0.0:8080"}).address, "0.0.0.0");
    struct Case {
        std::vector<std::string> args;
        const char* url;
    };
    // These rows leave out the store, which the loop puts in front. The expected addresses all end
    // in a slash, whether or not the argument did.
    const Case cases[] = {
        {{"--node-url", "http://127.0.0.11:8080"}, "http://127.0.0.11:8080/"},
        {{"--node-url", "https://node-a.internal:8443/", "--tls-cert", "c", "--tls-key", "k"},
         "https://node-a.internal:8443/"},
        {{"--listen", "0.0.0.0:8080", "--node-url", "http://127.0.0.11:8080/"}, "http://127.0.0.11:8080/"},
        {{"--listen", "[::]:8080", "--node-url", "http://[::1]:8080"}, "http://[::1]:8080/"},
        // Behind something that speaks TLS for a plain server.
        {{"--node-url", "https://127.0.0.11:443"}, "https://127.0.0.11:443/"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--redis", "redis://h"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // args[1] is the value of a row's first option, so a row needs at least two entries for
        // this label.
        EXPECT_EQ(parse(args).deployment.nodeUrl, c.url) << c.args[1];
    }
}

// The store named through Sentinel: its sentinels and the primary's name
// together, instead of --redis; a key waits for a replica by default then,
// and not with a single Redis unless asked.
TEST(DeploymentOptions, TakesSentinelsAndTheWaitForAReplica) {
    // One sentinel has a port and the other has none, so a single list covers both forms. Later
    // cases extend copies of it and leave this one unchanged.
    const std::vector<std::string> sentinel = {"--redis-sentinel", "s1.example:26380,s2.example", "--redis-master",
                                               "vorx"};
    ServerOptions o = parse(sentinel);
    // redis stays unset when the store is named through Sentinel, so code that asks whether there
    // is a store has to use sharedStore() and not this field.
    EXPECT_FALSE(o.deployment.redis);
    EXPECT_TRUE(o.deployment.sharedStore());
    ASSERT_EQ(o.deployment.sentinels.size(), 2u);
    EXPECT_EQ(o.deployment.sentinels[1].host, "s2.example");
    // s2.example was given without a port, so this is the default one.
    EXPECT_EQ(o.deployment.sentinels[1].port, 26379);
    EXPECT_EQ(o.deployment.redisMaster, "vorx");
    struct Case {
        std::vector<std::string> args;
        long long waitMs;
    };
    // An explicit 0 has to override the 1000 ms that Sentinel brings by default, so "given as 0"
    // and "not given" must stay distinct. 60000 is the largest wait taken; 60001 is refused
    // further down.
    const Case cases[] = {
        {sentinel, 1000},
        {{"--redis", "redis://h"}, 0},
        {{"--redis", "redis://h", "--redis-wait-ms", "250"}, 250},
        {{"--redis-sentinel", "s", "--redis-master", "m", "--redis-wait-ms", "0"}, 0},
        {{"--redis-sentinel", "s", "--redis-master", "m", "--redis-wait-ms", "60000"}, 60000},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.args).deployment.replicaWait().count(), c.waitMs) << c.args.back();
    // A wildcard listener needs its address for the others as with --redis.
    std::vector<std::string> wildcard = sentinel;
    wildcard.insert(wildcard.end(), {"--listen", "0.0.0.0:8080"});
    // Only the exception's type is checked here, not its wording.
    EXPECT_THROW(parse(wildcard), ServerUsageError);

    struct Refusal {
        std::vector<std::string> args;
        const char* why;
    };
    // The first two rows each give one half of the Sentinel pair, and each message names the
    // missing half. "1s" must be refused whole, not read as 1 with the rest dropped.
    const Refusal refusals[] = {
        {{"--redis-sentinel", "s"}, "needs --redis-master NAME"},
        {{"--redis-master", "m"}, "give --redis-sentinel too"},
        {{"--redis", "redis://h", "--redis-sentinel", "s", "--redis-master", "m"}, "each name the store: give one of them"},
        {{"--redis-wait-ms", "100"}, "give --redis too"},
        {{"--redis", "redis://h", "--redis-wait-ms", "60001"}, "from 0 to 60000, not \"60001\""},
        {{"--redis", "redis://h", "--redis-wait-ms", "-1"}, "from 0 to 60000"},
        {{"--redis", "redis://h", "--redis-wait-ms", "1s"}, "from 0 to 60000"},
        {{"--redis-sentinel", "redis://s:1", "--redis-master", "m"},
         "--redis-sentinel: \"redis://s:1\" is HOST:PORT, with no scheme"},
        {{"--redis-sentinel", "s", "--redis-master", "a b"}, "--redis-master is the primary's name in Sentinel, 1 to 64 of"},
    };
    for (const Refusal& r : refusals) {
        try {
            parse(r.args);
            // Labelled by the last argument, since many rows begin with the same option.
            ADD_FAILURE() << r.args.back() << " was taken";
        } catch (const ServerUsageError& e) {
            EXPECT_NE(std::string(e.what()).find(r.why), std::string::npos) << e.what();
        }
    }
    // An export may find the store through Sentinel too.
    std::vector<std::string> exporting = sentinel;
    exporting.insert(exporting.end(), {"--export-room", "abc", "--out", "f.replay"});
    EXPECT_EQ(parse(exporting).exportRoom, "abc");
}

TEST(DeploymentOptions, TheDefaultNodeNameIsTheMachineAndThePort) {
    EXPECT_EQ(defaultNodeName("game-box.lan", 8080), "game-box.lan-8080");
    // The two accented letters and the space are dropped, not replaced: "n" and "box" are left,
    // giving nbox.
    EXPECT_EQ(defaultNodeName("ünï box", 1), "nbox-1");
    // An empty machine name falls back to "node", so the name never starts with the hyphen.
    EXPECT_EQ(defaultNodeName("", 2), "node-2");
    // Only the machine's part is cut, to 50 characters, so the port survives and tells apart two
    // nodes on one machine. With "-65535" that makes 56 characters, within the 64 that --node-name
    // allows.
    EXPECT_EQ(defaultNodeName(std::string(80, 'h'), 65535), std::string(50, 'h') + "-65535");
}

}  // namespace
}  // namespace vorx::server
