// Servers of one store that serve TLS relay a client to the server of its
// room only once that server's certificate verifies, for the address it
// announced: then the client plays through the relay as on the owner
// itself; else its join is refused with one line in the relaying server's
// log, and the owner never sees the join (nor the relay secret).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "server/raw_client.h"
#include "server/server_process.h"
#include "server/store/redis_connection.h"
#include "server/store/redis_room_store.h"
#include "server/store/room_directory.h"
#include "server/tls_room_client.h"
#include "support/redis_server.h"
#include "support/scratch_dir.h"
#include "support/self_signed.h"

namespace vorx {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const Replay& recorded() {
    static const Replay r = readReplayFile(std::string(VORX_SOURCE_DIR) + "/tests/replays/person_vs_computer.replay");
    return r;
}

std::vector<std::string> nodeArgs(const test::RedisServer& redis, const std::string& name,
                                  const test::CertificateFiles& cert) {
    return {"--redis", redis.url(), "--node-name", name, "--tls-cert", cert.certificate, "--tls-key", cert.key};
}

std::string relaySecret(const test::RedisServer& redis) {
    store::RedisConnection c({"127.0.0.1", static_cast<std::uint16_t>(redis.port())});
    return store::expectText(c.command({"GET", "vorx:relay-secret"}), "the relay secret");
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A room made on `owner` over wss; its code and seat 1's token.
struct MadeRoom {
    std::string code, token;
};
MadeRoom makeRoom(const std::string& caFile, std::uint16_t owner, const std::string& certificateName = "127.0.0.1") {
    test::TlsRoomClient creator(caFile, owner, certificateName);
    EXPECT_TRUE(creator.connected());
    creator.send({{"type", "create"}, {"v", 1}, {"seed", recorded().seed}});
    auto w = creator.next("welcome");
    EXPECT_TRUE(w) << "no welcome from the owner";
    if (!w) return {};
    return {(*w)["room"], (*w)["token"]};
}

json joinSeat1(const MadeRoom& room) {
    return {{"type", "join"}, {"v", 1}, {"room", room.code}, {"seat", 1}, {"token", room.token}};
}

// Types the recorded match's first `n` keys as seat 1, each once the one
// before came back; "" when every one came back numbered.
template <class Client>
std::string typeKeys(Client& client, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::this_thread::sleep_for(30ms);  // within the server's limit on messages a second
        client.send({{"type", "key"}, {"key", writeKeyNotation({recorded().keys[i]})}, {"at", i}});
        auto echo = client.next("key");
        if (!echo || (*echo)["n"] != i + 1) return "key " + std::to_string(i + 1) + " did not come back";
    }
    return "";
}

void expectKeysInTheStore(const test::RedisServer& redis, const std::string& room, std::size_t n) {
    store::RedisConnection c({"127.0.0.1", static_cast<std::uint16_t>(redis.port())});
    store::RedisRoomStore reader(c, {"reader"});
    std::optional<store::StoredRoom> stored = reader.loadRoom(room);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->record.keys.size(), n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(stored->record.keys[i], recorded().keys[i]) << i;
}

TEST(RelayOverTls, AClientJoinsThroughAServerThatTrustsTheOwnersCertificateAndPlays) {
    test::RedisServer redis;
    test::ScratchDir scratch;
    // One certificate for both, as servers of one service have.
    test::CertificateFiles cert = test::makeSelfSignedCertificate(scratch);
    ASSERT_TRUE(cert.made) << cert.output;
    test::ServerProcess a(scratch.file("a"), scratch.file("a.log"), nodeArgs(redis, "a", cert));
    test::ServerProcess b(scratch.file("b"), scratch.file("b.log"), nodeArgs(redis, "b", cert));
    ASSERT_FALSE(a.url().empty() || b.url().empty());

    const MadeRoom room = makeRoom(cert.certificate, a.port());
    ASSERT_FALSE(room.code.empty());
    test::TlsRoomClient client(cert.certificate, b.port());
    client.send(joinSeat1(room));
    auto w = client.next("welcome");
    ASSERT_TRUE(w) << b.log();
    EXPECT_EQ((*w)["seat"], 1);
    // The link is made from where the client came in.
    EXPECT_EQ((*w)["link"], b.url() + "?room=" + room.code);
    ASSERT_EQ(typeKeys(client, 6), "") << a.log() << b.log();
    expectKeysInTheStore(redis, room.code, 6);
    // a served the relayed join itself.
    EXPECT_EQ(count(a.log(), "room " + room.code + ": seat 1 rejoined from 127.0.0.1\n"), 1u) << a.log();
    EXPECT_EQ(b.log().find("refused"), std::string::npos) << b.log();
}

// A certificate that does not verify for the owner's announced address:
// the relaying server tells its client so and sends the owner nothing.
TEST(RelayOverTls, AJoinThroughAServerThatCannotVerifyTheOwnerIsRefused) {
    test::ScratchDir scratch;
    struct Case {
        const char* what;
        std::string ownerFor, relayFor;  // the certificates' subjectAltName
        bool shared;                     // one certificate for both
        std::string why;
    };
    const Case cases[] = {
        {"each its own self-signed certificate", "IP:127.0.0.1", "IP:127.0.0.1", false,
         "its certificate does not verify (self-signed certificate)"},
        {"a shared certificate for another name", "DNS:vorx.invalid", "", true,
         "its certificate is not for 127.0.0.1"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string n = std::to_string(++i);
        test::RedisServer redis;
        test::CertificateFiles owner = test::makeSelfSignedCertificate(scratch, "owner" + n, c.ownerFor);
        test::CertificateFiles relay = c.shared ? owner : test::makeSelfSignedCertificate(scratch, "relay" + n, c.relayFor);
        ASSERT_TRUE(owner.made && relay.made) << owner.output << relay.output;
        const std::string name = c.ownerFor.substr(c.ownerFor.find(':') + 1);
        test::ServerProcess a(scratch.file("a" + n), scratch.file("a" + n + ".log"), nodeArgs(redis, "a", owner));
        test::ServerProcess b(scratch.file("b" + n), scratch.file("b" + n + ".log"), nodeArgs(redis, "b", relay));
        ASSERT_FALSE(a.url().empty() || b.url().empty());

        const MadeRoom room = makeRoom(owner.certificate, a.port(), name);
        ASSERT_FALSE(room.code.empty());
        test::TlsRoomClient client(relay.certificate, b.port(), c.shared ? name : "127.0.0.1");
        ASSERT_TRUE(client.connected());
        client.send(joinSeat1(room));
        auto error = client.next("error");
        ASSERT_TRUE(error) << b.log();
        EXPECT_EQ((*error)["reason"], "the server that serves this room cannot be verified");
        EXPECT_FALSE(client.next("welcome", 500ms));

        const std::string log = b.log();
        EXPECT_EQ(count(log, "refused a relayed join from 127.0.0.1: the server at " + a.url() +
                                 " is not trusted: " + c.why + "\n"),
                  1u)
            << log;
        EXPECT_EQ(log.find(relaySecret(redis)), std::string::npos);
        EXPECT_EQ(log.find(room.token), std::string::npos);
        // The creator's join reached a, the relayed one did not.
        EXPECT_EQ(count(a.log(), "room " + room.code + ": seat 1 joined"), 1u) << a.log();
        EXPECT_EQ(count(a.log(), "rejoined"), 0u) << a.log();
    }
}

// Sets an environment variable for the servers started meanwhile.
struct ScopedEnv {
    ScopedEnv(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(name_); }
    const char* name_;
};

// A server without TLS relays to one with it, verifying it against the
// system's authorities only (which SSL_CERT_FILE stands in for here).
TEST(RelayOverTls, APlainServerRelaysToAnHttpsOwnerTheSystemTrusts) {
    test::RedisServer redis;
    test::ScratchDir scratch;
    test::CertificateFiles cert = test::makeSelfSignedCertificate(scratch);
    ASSERT_TRUE(cert.made) << cert.output;
    test::ServerProcess a(scratch.file("a"), scratch.file("a.log"), nodeArgs(redis, "a", cert));
    ASSERT_FALSE(a.url().empty());
    const MadeRoom room = makeRoom(cert.certificate, a.port());
    ASSERT_FALSE(room.code.empty());
    {
        test::ServerProcess untrusting(scratch.file("u"), scratch.file("u.log"),
                                       {"--redis", redis.url(), "--node-name", "u"});
        test::RawClient client(untrusting.port());
        client.send(joinSeat1(room));
        auto error = client.next("error");
        ASSERT_TRUE(error) << untrusting.log();
        EXPECT_EQ((*error)["reason"], "the server that serves this room cannot be verified");
        EXPECT_NE(untrusting.log().find("is not trusted: its certificate does not verify"), std::string::npos)
            << untrusting.log();
    }
    ScopedEnv trust("SSL_CERT_FILE", cert.certificate);
    test::ServerProcess plain(scratch.file("p"), scratch.file("p.log"), {"--redis", redis.url(), "--node-name", "p"});
    ASSERT_FALSE(plain.url().empty());
    test::RawClient client(plain.port());
    client.send(joinSeat1(room));
    ASSERT_TRUE(client.next("welcome")) << plain.log();
    ASSERT_EQ(typeKeys(client, 3), "") << a.log() << plain.log();
    expectKeysInTheStore(redis, room.code, 3);
}

// The address a node announces to the others is its --node-url when it is
// given (the listening one is no use behind 0.0.0.0).
TEST(RelayOverTls, ANodeAnnouncesItsNodeUrl) {
    test::RedisServer redis;
    test::ScratchDir scratch;
    test::ServerProcess given(scratch.file("g"), scratch.file("g.log"),
                              {"--redis", redis.url(), "--node-name", "g", "--node-url", "http://127.0.0.1:1"});
    test::ServerProcess plain(scratch.file("p"), scratch.file("p.log"), {"--redis", redis.url(), "--node-name", "p"});
    ASSERT_FALSE(given.url().empty() || plain.url().empty());
    store::RedisConnection c({"127.0.0.1", static_cast<std::uint16_t>(redis.port())});
    store::RoomDirectory directory(c, "reader");
    // Each announces itself just after it says where it listens.
    const auto start = std::chrono::steady_clock::now();
    while ((!directory.nodeUrl("g") || !directory.nodeUrl("p")) && std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(directory.nodeUrl("g"), "http://127.0.0.1:1/");
    EXPECT_EQ(directory.nodeUrl("p"), plain.url());
}

}  // namespace
}  // namespace vorx
