// The links the native clients are given, read into their parts, and the
// ones refused.

#include <gtest/gtest.h>

#include "online/room_link.h"

namespace vorx::online {
namespace {

TEST(RoomLink, ReadsServersAndRooms) {
    RoomLink s = parseRoomLink("http://127.0.0.1:8080/");
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, 8080);
    EXPECT_TRUE(s.room.empty());
    EXPECT_EQ(parseRoomLink("http://games.example").port, 80);
    EXPECT_FALSE(s.secure);

    // A TLS server's links: the same parts, its own default port.
    RoomLink t = parseRoomLink("https://games.example/?room=ab");
    EXPECT_TRUE(t.secure);
    EXPECT_EQ(t.host, "games.example");
    EXPECT_EQ(t.port, 443);
    EXPECT_EQ(t.room, "ab");
    EXPECT_EQ(parseRoomLink("https://127.0.0.1:8443/").port, 8443);

    RoomLink r = parseRoomLink("http://[::1]:9000/?room=0123456789abcdef&seat=2&token=00112233445566778899aabbccddeeff");
    EXPECT_EQ(r.host, "::1");
    EXPECT_EQ(r.port, 9000);
    EXPECT_EQ(r.room, "0123456789abcdef");
    EXPECT_EQ(r.seat, 2);
    EXPECT_EQ(r.token, "00112233445566778899aabbccddeeff");
    // The page's own parameters are left to the page.
    EXPECT_EQ(parseRoomLink("http://h:1/?watch&room=ab&speed=2#top").room, "ab");
    // An IPv6 address without a port is a server's address like any other.
    for (const char* server : {"http://[::1]/", "http://[::1]", "http://localhost/"}) {
        RoomLink l = parseRoomLink(server);
        EXPECT_EQ(l.port, 80) << server;
        EXPECT_TRUE(l.room.empty()) << server;
    }
    EXPECT_EQ(parseRoomLink("http://[::1]/").host, "::1");
    // A fragment after an empty query (the library this reads with once
    // walked off the end of such a query).
    EXPECT_TRUE(parseRoomLink("http://h/?#room=0.0.f").room.empty());
    EXPECT_EQ(parseRoomLink("http://h/?room=ab#x").room, "ab");
    // Escapes are read as the browser writes them.
    EXPECT_EQ(parseRoomLink("http://h/?room=%61b").room, "ab");
}

TEST(RoomLink, RefusesWithOneLine) {
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"", "http://"},
        {"ws://h:1/ws", "http:// or https://"},
        {"wss://h:1/ws", "http:// or https://"},
        {"HTTPS://h:1/", "http:// or https://"},
        {"https://", "host name or address after https://"},
        {"https://h:99999/", "port"},
        {"http://", "host"},
        {"http://:80/", "host"},
        {"http://h:0/", "port"},
        {"http://h:70000/", "port"},
        {"http://h:/", "port"},
        {"http://h:1:2/", "not a well-formed address"},
        {"http://user@h:1/", "host"},
        {"http://[::1/", "not a well-formed address"},
        {"http://[1.2.3.4]/", "not a well-formed address"},
        {"http://h%20i:1/", "host name"},
        {"http://h:1/rooms/ab", "path"},
        {"http://h:1/?room=", "room code"},
        {"http://h:1/?room=AB", "room code"},
        {"http://h:1/?room=ab&room=cd", "twice"},
        {"http://h:1/?room=ab&seat=5", "seat"},
        {"http://h:1/?room=ab&seat=2&token=xyz", "token"},
        {"http://h:1/?room=ab&token=00112233445566778899aabbccddeeff", "needs the seat"},
        {"http://h:1/?seat=2", "no room"},
    };
    for (const Case& c : cases) {
        try {
            parseRoomLink(c.text);
            ADD_FAILURE() << c.text << ": read";
        } catch (const RoomLinkError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace vorx::online
