// The real server against bad and rough clients: malformed, oversize and
// unknown messages, guessed rooms and wrong tokens, floods, pages from
// other sites, too many connections; a SIGTERM that tells everyone; a
// kill -9 after which every room comes back from its file.

#include <gtest/gtest.h>

#include <memory>

#include "host/common/replay_file.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"
#include "http_request.h"
#include "raw_client.h"
#include "server_process.h"

namespace vorx::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Without a seed the field is left out of the message altogether, not sent as null.
json create(bool listed = false, std::optional<std::uint32_t> seed = std::nullopt) {
    json m = {{"type", "create"}, {"v", 1}, {"public", listed}};
    if (seed) m["seed"] = *seed;
    return m;
}

// One server runs through the whole test, so each later step also shows that it outlived the bad
// input before it.
TEST(ServerFaults, BadMessagesAreRefusedAndTheRoomGoesOn) {
    ScratchDir dir;
    ServerProcess server(dir.file("rooms"), dir.file("server.log"));
    ASSERT_FALSE(server.url().empty());

    // Before a room: anything but create or join ends the connection with
    // an error saying why.
    struct Case {
        std::string text;
        const char* says;
    };
    // The last text is 5025 bytes, past the 4096 limit, and the refusal has to name its length,
    // not its type.
    const Case before[] = {
        {"not json", "not JSON"},
        {R"({"type":"key","key":"s","at":0})", "create or join"},
        {R"({"type":"teleport"})", "unknown message type"},
        {R"({"type":"join","v":1,"room":"0123456789abcdef"})", "no such room"},
        {std::string(R"({"type":"chat","text":")") + std::string(5000, 'x') + "\"}", "longer than 4096 bytes"},
    };
    for (const Case& c : before) {
        // Each case needs a connection of its own, since the refusal closes it.
        RawClient bad(server.port());
        bad.sendText(c.text);
        auto error = bad.next("error");
        ASSERT_TRUE(error) << c.text.substr(0, 60);
        EXPECT_NE((*error)["reason"].get<std::string>().find(c.says), std::string::npos) << (*error)["reason"];
        EXPECT_TRUE(bad.closedWithin(2s)) << c.text.substr(0, 60);
    }

    RawClient owner(server.port());
    owner.send(create(false, 5));
    auto welcome = owner.next("welcome");
    ASSERT_TRUE(welcome);
    std::string room = (*welcome)["room"];
    EXPECT_EQ(room.size(), 16u);
    EXPECT_EQ((*welcome)["link"], server.url() + "?room=" + room);
    // In a room, a bad message is answered and the connection stays.
    owner.sendText(R"({"type":"key","key":"{Bogus}","at":0})");
    EXPECT_TRUE(owner.next("error"));
    // "at" is the number of keys the sender believes the room holds. In an empty room that is 0,
    // and the accepted key comes back numbered 1.
    owner.send({{"type", "key"}, {"key", "s"}, {"at", 0}});
    auto key = owner.next("key");
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)["n"], 1);

    // A joiner takes seat 2; a forged key for seat 1 is refused to it alone.
    RawClient joiner(server.port());
    joiner.send({{"type", "join"}, {"v", 1}, {"room", room}});
    ASSERT_TRUE(joiner.next("welcome"));
    // The position is right here, as the room holds one key, so the seat is the only ground for
    // refusal. The answer names the sender's own seat, 2.
    joiner.send({{"type", "key"}, {"key", "x"}, {"at", 1}});
    auto refused = joiner.next("refused");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["seat"], 2);
    EXPECT_EQ((*refused)["at"], 1);
    // The same position 1 is still open to the owner and yields number 2, which shows that the
    // refused key took no place in the log.
    owner.send({{"type", "key"}, {"key", "A"}, {"at", 1}});
    auto next = joiner.next("key");
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["n"], 2);
    EXPECT_EQ((*next)["key"], "A");
    // Proving that nothing comes takes a wait: the owner is given 200 ms in which the joiner's
    // refusal must not reach it.
    EXPECT_FALSE(owner.next("refused", 200ms));

    // A wrong token and a guessed code are refused; the room is untouched.
    RawClient thief(server.port());
    thief.send({{"type", "join"}, {"v", 1}, {"room", room}, {"seat", 1}, {"token", std::string(32, 'a')}});
    auto no = thief.next("error");
    ASSERT_TRUE(no);
    EXPECT_NE((*no)["reason"].get<std::string>().find("wrong token"), std::string::npos);
    // The file is read while the server is still running. The joiner has already been sent "A", so
    // both accepted keys must be on disk by now, and the refused "x" must not be.
    EXPECT_EQ(readReplayFile(dir.file("rooms/" + room + ".replay")).keys, (KeyList{"s", "A"}));

    // A flood ends its own connection only.
    RawClient flood(server.port());
    flood.send({{"type", "join"}, {"v", 1}, {"room", room}, {"watch", true}});
    ASSERT_TRUE(flood.next("welcome"));
    // The server may close the connection before all 300 messages are out, and a send then throws.
    // That is an expected end of the flood, not a failure.
    try {
        for (int i = 0; i < 300; ++i) flood.send({{"type", "resync"}});
    } catch (const NetError&) {
    }
    EXPECT_TRUE(flood.closedWithin(3s));
    bool told = false;
    // The error may stand among other answers, so everything received is searched. The type is
    // tested first because only then is "reason" read, and a const json may not be indexed by a
    // key it lacks.
    for (const json& m : flood.received)
        told |= m["type"] == "error" && m["reason"].get<std::string>().find("too many messages") != std::string::npos;
    EXPECT_TRUE(told);
    // Position 2 still fits: neither the wrong token nor the flood added a key.
    owner.send({{"type", "key"}, {"key", "n"}, {"at", 2}});
    EXPECT_TRUE(joiner.next("key"));

    std::string log = server.log();
    EXPECT_NE(log.find("refused a key from seat 2"), std::string::npos) << log;
    EXPECT_NE(log.find("wrong token"), std::string::npos) << log;
    EXPECT_NE(log.find("no such room"), std::string::npos) << log;
    EXPECT_EQ(log.find((*welcome)["token"].get<std::string>()), std::string::npos) << "a token in the log";
}

TEST(ServerFaults, PagesFromOtherSitesAndTooManyConnectionsAreTurnedAway) {
    ScratchDir dir;
    // A limit of three is low enough to reach with a few clients, all of which come from
    // 127.0.0.1.
    ServerProcess server(dir.file("rooms"), dir.file("server.log"), {"--connections-per-address", "3"});
    ASSERT_FALSE(server.url().empty());
    std::string host = "127.0.0.1:" + std::to_string(server.port());
    auto upgrade = [&](const std::string& origin) { return httpRequest(server.port(), "/ws", upgradeHeaders(origin)).status; };
    EXPECT_EQ(upgrade("http://evil.example"), 403);
    // Browsers send the origin "null" for pages without one of their own, such as sandboxed
    // frames, and it must not pass as a missing header might.
    EXPECT_EQ(upgrade("null"), 403);
    EXPECT_EQ(upgrade("http://" + host), 101);
    // %2f is an encoded slash, so this path would climb out of the served folder if it were
    // decoded and followed.
    EXPECT_EQ(httpRequest(server.port(), "/..%2fsecret").status, 404);
    EXPECT_EQ(httpRequest(server.port(), "/rooms.json", {}, boost::beast::http::verb::post).status, 405);

    // A closed connection's place is given again once the server has seen
    // it close (the upgrades above, then `a`), which takes a moment.
    auto admitted = [&]() -> std::unique_ptr<RawClient> {
        // Up to 50 tries with 20 ms between them allow about a second for a place to come free.
        // After that the caller gets a null pointer.
        for (int i = 0; i < 50; ++i) {
            try {
                return std::make_unique<RawClient>(server.port());
            } catch (const NetError&) {
                std::this_thread::sleep_for(20ms);
            }
        }
        return nullptr;
    };
    // All three stay open together, which fills the limit, so the next connection must fail in its
    // constructor.
    std::unique_ptr<RawClient> a = admitted(), b = admitted(), c = admitted();
    ASSERT_TRUE(a && b && c) << "three connections of one address are let in";
    EXPECT_THROW(RawClient d(server.port()), NetError);
    a->socket.close();
    EXPECT_TRUE(a->closedWithin(1s));
    EXPECT_TRUE(admitted()) << "a place freed by a closed connection is given again";
}

TEST(ServerFaults, TheFrontPageListsPublicRoomsWaitingForPlayers) {
    ScratchDir dir;
    ServerProcess server(dir.file("rooms"), dir.file("server.log"));
    RawClient listed(server.port()), unlisted(server.port());
    listed.send(create(true));
    unlisted.send(create(false));
    auto w = listed.next("welcome");
    // Both welcomes are awaited before the list is fetched. Otherwise the unlisted room could be
    // missing merely because it did not exist yet.
    ASSERT_TRUE(w && unlisted.next("welcome"));
    json rooms = json::parse(httpRequest(server.port(), "/rooms.json").body)["rooms"];
    ASSERT_EQ(rooms.size(), 1u) << rooms.dump();
    EXPECT_EQ(rooms[0]["room"], (*w)["room"]);
    EXPECT_EQ(rooms[0]["freeSeats"], 3);
    EXPECT_EQ(rooms[0]["names"].size(), 1u) << "the creator's seat only";
    // Without the page's files the server's own front page reads that list.
    EXPECT_NE(httpRequest(server.port(), "/").body.find("/rooms.json"), std::string::npos);
}

TEST(ServerFaults, SigtermTellsEveryClientAndKillNineLosesNoKey) {
    ScratchDir dir;
    std::string room, token;
    std::vector<std::string> keys = {"s", "A", "n", "n", "\r"};
    {
        ServerProcess server(dir.file("rooms"), dir.file("server.log"));
        RawClient owner(server.port());
        owner.send(create(false, 77));
        auto w = owner.next("welcome");
        ASSERT_TRUE(w);
        room = (*w)["room"];
        token = (*w)["token"];
        // Waiting for each key to come back keeps "at" equal to the count of accepted keys, and
        // means that all five were acknowledged before the kill.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            owner.send({{"type", "key"}, {"key", keys[i] == "\r" ? "{Enter}" : keys[i]}, {"at", i}});
            ASSERT_TRUE(owner.next("key")) << i;
        }
        // SIGKILL cannot be caught, so the server gets no chance to write anything on its way out.
        // What the next one finds was on disk already.
        server.kill9();
    }
    // The new server is given the same rooms folder, and that is where the room comes back from.
    ServerProcess server(dir.file("rooms"), dir.file("server.log"));
    ASSERT_FALSE(server.url().empty());
    RawClient back(server.port());
    back.send({{"type", "join"}, {"v", 1}, {"room", room}, {"seat", 1}, {"token", token}});
    auto w = back.next("welcome");
    ASSERT_TRUE(w) << server.log();
    EXPECT_EQ((*w)["seed"], 77);
    ASSERT_EQ((*w)["keys"].size(), keys.size());
    // Each key in a welcome is a pair of seat and key, with Enter spelled out.
    EXPECT_EQ((*w)["keys"][4], json::array({1, "{Enter}"}));
    auto p = back.next("presence");
    ASSERT_TRUE(p);
    // The name and the seat asked next follow from the replayed keys: "A", "n", "n" and Enter
    // complete seat 1's name, so seat 2 is asked.
    EXPECT_EQ((*p)["seats"][0]["name"], "Ann");
    EXPECT_EQ((*p)["asked"], 2);
    // The game goes on from there.
    back.send({{"type", "key"}, {"key", "{Enter}"}, {"at", 5}});
    auto k = back.next("key");
    ASSERT_TRUE(k);
    EXPECT_EQ((*k)["n"], 6);
    // Nobody holds seat 2, so the creator's Enter is accepted for it and recorded under seat 2,
    // not under the sender's seat.
    EXPECT_EQ((*k)["seat"], 2);

    RawClient watcher(server.port());
    watcher.send({{"type", "join"}, {"v", 1}, {"room", room}, {"watch", true}});
    ASSERT_TRUE(watcher.next("welcome"));
    // The server must exit with 0, and both clients are then checked for the notice it sent before
    // going.
    EXPECT_EQ(server.stop(), 0);
    EXPECT_TRUE(back.next("restarting", 2s));
    EXPECT_TRUE(watcher.next("restarting", 2s));
    std::string log = server.log();
    EXPECT_NE(log.find("brought back with 5 keys"), std::string::npos) << log;
    EXPECT_EQ(log.find(token), std::string::npos) << "a token in the log";
    // Five keys from before the kill and one typed after it make six.
    EXPECT_EQ(readReplayFile(dir.file("rooms/" + room + ".replay")).keys.size(), 6u);
}

}  // namespace
}  // namespace vorx::test
