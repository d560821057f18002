// The protocol's messages: every bad frame is refused with one line that
// says why, and every frame the writers make reads back as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/messages.h"

namespace vorx::online {
namespace {

// Checks the text frames that clients and the server exchange, without a room or a connection.
// Malformed frames go straight to the readers, which must return no message and an error
// containing the expected words. Well-formed messages go through a writer and then the matching
// reader, and the fields are compared with what went in. The two directions are tested apart
// because their limits differ: a server frame may be far longer than a client frame.
const std::string kRoom = "0123456789abcdef";
// Has to pass as a well-formed token, so that the join case that sends it without a seat is
// refused for the missing seat and not for the token.
const std::string kToken(32, 'a');

// Matches only part of each error, so the wording around it may change freely, but the reason
// given may not.
TEST(ClientMessages, BadFramesAreRefusedWithOneLineSayingWhy) {
    struct Case {
        std::string frame;
        std::string why;  // a part of the error
    };
    // Several cases sit just past a limit: seed 4294967296 is one more than a 32-bit unsigned
    // number holds, and 201 characters of chat is one too many. Others could be refused for two
    // reasons and fix which one is reported: the last frame has an unknown field "pad", yet its
    // length is what must be named.
    const std::vector<Case> cases = {
        {"", "not JSON"},
        {"{\"type\":\"key\"", "not JSON"},
        {"[1,2]", "not a JSON object"},
        {"{}", "no \"type\""},
        {"{\"type\":7}", "no \"type\""},
        {"{\"type\":\"dance\"}", "unknown message type \"dance\""},
        {"{\"type\":\"resync\",\"extra\":1}", "unknown field \"extra\""},
        {"{\"type\":\"create\"}", "\"v\" is missing"},
        {"{\"type\":\"create\",\"v\":2}", "protocol version 2"},
        {"{\"type\":\"create\",\"v\":1,\"seed\":-1}", "\"seed\""},
        {"{\"type\":\"create\",\"v\":1,\"seed\":4294967296}", "0 to 4294967295"},
        {"{\"type\":\"create\",\"v\":1,\"seed\":1.5}", "\"seed\""},
        {"{\"type\":\"create\",\"v\":1,\"public\":\"yes\"}", "true or false"},
        {"{\"type\":\"join\",\"v\":1}", "\"room\" is missing"},
        {"{\"type\":\"join\",\"v\":1,\"room\":\"ABCDEF0123456789\"}", "not a room code"},
        {"{\"type\":\"join\",\"v\":1,\"room\":\"abc\"}", "not a room code"},
        {"{\"type\":\"join\",\"v\":1,\"room\":\"" + kRoom + "\",\"seat\":5}", "from 1 to 4"},
        {"{\"type\":\"join\",\"v\":1,\"room\":\"" + kRoom + "\",\"seat\":0}", "from 1 to 4"},
        {"{\"type\":\"join\",\"v\":1,\"room\":\"" + kRoom + "\",\"seat\":2,\"token\":\"xyz\"}", "not a token"},
        {"{\"type\":\"join\",\"v\":1,\"room\":\"" + kRoom + "\",\"token\":\"" + kToken + "\"}", "needs its \"seat\""},
        {"{\"type\":\"join\",\"v\":1,\"room\":\"" + kRoom + "\",\"seat\":2,\"watch\":true}", "spectator"},
        {"{\"type\":\"key\",\"at\":0}", "\"key\" is missing"},
        {"{\"type\":\"key\",\"key\":\"a\"}", "\"at\" is missing"},
        {"{\"type\":\"key\",\"key\":\"ab\",\"at\":0}", "exactly one key"},
        {"{\"type\":\"key\",\"key\":\"\",\"at\":0}", "exactly one key"},
        {"{\"type\":\"key\",\"key\":\"{Nope}\",\"at\":0}", "\"key\":"},
        {"{\"type\":\"key\",\"key\":\"a\",\"at\":-3}", "0 or more"},
        {"{\"type\":\"check\",\"n\":3,\"digest\":\"0123\"}", "16 lowercase hex"},
        {"{\"type\":\"check\",\"n\":3,\"digest\":\"0123456789ABCDEF\"}", "16 lowercase hex"},
        {"{\"type\":\"chat\",\"text\":\"\"}", "1 to 200 characters"},
        {"{\"type\":\"chat\",\"text\":\"" + std::string(201, 'x') + "\"}", "1 to 200 characters"},
        {"{\"type\":\"chat\",\"text\":\"two\\nlines\"}", "without control characters"},
        {"{\"type\":\"chat\",\"text\":\"bad \xff byte\"}", "not JSON"},
        {"{\"type\":\"takeover\",\"seat\":1}", "from 2 to 4"},
        // Read as its last value here, maybe as its first elsewhere.
        {"{\"type\":\"join\",\"type\":\"create\",\"v\":1}", "the field \"type\" is given twice"},
        {"{\"type\":\"key\",\"key\":\"a\",\"at\":0,\"at\":1}", "the field \"at\" is given twice"},
        {"{\"type\":\"resync\",\"pad\":\"" + std::string(kMaxFrameBytes, ' ') + "\"}", "longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        MessageRead<ClientMessage> read = readClientMessage(c.frame);
        // Cut to 80 characters because one of the frames is longer than 4096 bytes and would flood
        // the failure output.
        EXPECT_FALSE(read.message) << c.frame.substr(0, 80);
        EXPECT_NE(read.error.find(c.why), std::string::npos) << c.frame.substr(0, 80) << " -> " << read.error;
        // The chat case with "two\nlines" holds a JSON escape that decodes to a real line break,
        // so an error that quoted the text raw would fail here.
        EXPECT_EQ(read.error.find('\n'), std::string::npos) << c.frame.substr(0, 80);
    }
}

TEST(ClientMessages, WhatTheWriterMakesReadsBack) {
    // Indexed by hand below, so a further message needs a larger count here. Fields a message does
    // not set keep their defaults, and these are compared after the trip too.
    std::vector<ClientMessage> messages(9);
    messages[0].type = ClientMessage::Type::Create;
    messages[1].type = ClientMessage::Type::Create;
    // The largest seed the reader accepts, the other side of the refused 4294967296.
    messages[1].seed = 4294967295u;
    messages[1].listed = true;
    messages[2].type = ClientMessage::Type::Join;
    messages[2].room = kRoom;
    messages[2].seat = 3;
    messages[2].token = kToken;
    messages[3].type = ClientMessage::Type::Join;
    messages[3].room = kRoom;
    // Set without a seat, since the reader refuses a join that has both.
    messages[3].watch = true;
    messages[4].type = ClientMessage::Type::Key;
    // The length is given because the key starts with a zero byte, which would otherwise end the
    // string at once and leave an empty key.
    messages[4].key = std::string("\0H", 2);  // Up
    messages[4].at = 12;
    messages[5].type = ClientMessage::Type::Key;
    // This byte alone is not valid UTF-8, so it cannot stand raw in a JSON frame and the writer
    // must spell it another way. "at" keeps its default here and must still be written, as the
    // reader refuses a key frame without it.
    messages[5].key = "\x8e";  // a code page 437 letter
    messages[6].type = ClientMessage::Type::Check;
    messages[6].n = 99;
    messages[6].digest = "00ff00ff00ff00ff";
    messages[7].type = ClientMessage::Type::Chat;
    // The quotes need escaping in JSON and the "ë" takes more than one byte, so both have to
    // survive the trip.
    messages[7].text = "gut gemacht, Zoë \"!\"";
    messages[8].type = ClientMessage::Type::Takeover;
    messages[8].seat = 4;
    for (const ClientMessage& m : messages) {
        std::string frame = writeClientMessage(m);
        MessageRead<ClientMessage> read = readClientMessage(frame);
        // Stops the test on failure, because the message is dereferenced right after.
        ASSERT_TRUE(read.message) << frame << " -> " << read.error;
        const ClientMessage& r = *read.message;
        EXPECT_EQ(r.type, m.type) << frame;
        EXPECT_EQ(r.seed, m.seed) << frame;
        EXPECT_EQ(r.listed, m.listed) << frame;
        EXPECT_EQ(r.room, m.room) << frame;
        EXPECT_EQ(r.seat, m.seat) << frame;
        EXPECT_EQ(r.watch, m.watch) << frame;
        EXPECT_EQ(r.token, m.token) << frame;
        EXPECT_EQ(r.key, m.key) << frame;
        EXPECT_EQ(r.at, m.at) << frame;
        EXPECT_EQ(r.n, m.n) << frame;
        EXPECT_EQ(r.digest, m.digest) << frame;
        EXPECT_EQ(r.text, m.text) << frame;
    }
    // The notation on the wire is the runner's.
    EXPECT_EQ(writeClientMessage(messages[4]), "{\"at\":12,\"key\":\"{Up}\",\"type\":\"key\"}");
}

TEST(ServerMessages, WhatTheWriterMakesReadsBackAndBadFramesAreRefused) {
    ServerMessage w;
    w.type = ServerMessage::Type::Welcome;
    w.room = kRoom;
    w.link = "http://127.0.0.1:8080/?room=" + kRoom;
    w.seat = 2;
    w.token = kToken;
    w.seed = 77;
    // Each entry pairs a seat with its key and travels as a two-element list, which is why [[1]]
    // is refused below.
    w.keys = {{1, "s"}, {1, "\r"}, {2, std::string("\0K", 2)}};
    ServerMessage p;
    p.type = ServerMessage::Type::Presence;
    p.asked = 2;
    p.seats = {{1, "Ann", true, true, false}, {2, "Bj\xc3\xb6rn", true, false, true}};
    p.watchers = 3;
    for (const ServerMessage& m : {w, p}) {
        std::string frame = writeServerMessage(m);
        MessageRead<ServerMessage> read = readServerMessage(frame);
        ASSERT_TRUE(read.message) << frame << " -> " << read.error;
        const ServerMessage& r = *read.message;
        EXPECT_EQ(r.room, m.room);
        EXPECT_EQ(r.link, m.link);
        EXPECT_EQ(r.seat, m.seat);
        EXPECT_EQ(r.token, m.token);
        EXPECT_EQ(r.seed, m.seed);
        EXPECT_EQ(r.keys, m.keys);
        EXPECT_EQ(r.asked, m.asked);
        EXPECT_EQ(r.watchers, m.watchers);
        // Equal sizes must be certain before the loop indexes both lists.
        ASSERT_EQ(r.seats.size(), m.seats.size());
        for (std::size_t i = 0; i < r.seats.size(); ++i) {
            EXPECT_EQ(r.seats[i].name, m.seats[i].name);
            EXPECT_EQ(r.seats[i].connected, m.seats[i].connected);
            EXPECT_EQ(r.seats[i].takenOver, m.seats[i].takenOver);
        }
    }
    // A welcome carries the whole log so far: far longer than a client's
    // frame may be, and read whole.
    ServerMessage long_ = w;
    // An entry such as [1,"x"] takes at least seven characters, so 3000 of them come to over
    // 21000, well past the 4096 of a client frame.
    long_.keys.assign(3000, {1, "\r"});
    const std::string longFrame = writeServerMessage(long_);
    // Keeps the case meaningful: if the client limit grew past this frame, reading it back would
    // no longer show that the server limit is separate.
    ASSERT_GT(longFrame.size(), kMaxFrameBytes);
    MessageRead<ServerMessage> longRead = readServerMessage(longFrame);
    ASSERT_TRUE(longRead.message) << longRead.error;
    EXPECT_EQ(longRead.message->keys.size(), 3000u);
    // Blanks are not JSON either, so this also fixes that the length is the reason reported.
    EXPECT_NE(readServerMessage(std::string(kMaxServerFrameBytes + 1, ' ')).error.find("longer than"), std::string::npos);

    // The presence with five seats lists plain numbers where objects belong, and the error must
    // still be about the count. A welcome with no "keys" at all gets the same answer as one whose
    // "keys" is not a list.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"{\"type\":\"key\",\"n\":0,\"seat\":1,\"key\":\"a\"}", "counts from 1"},
        {"{\"type\":\"key\",\"n\":1,\"seat\":5,\"key\":\"a\"}", "from 1 to 4"},
        {"{\"type\":\"welcome\",\"v\":1,\"room\":\"" + kRoom + "\",\"link\":\"x\",\"seat\":1,\"seed\":1,\"keys\":[[1]]}",
         "[seat, \"key\"]"},
        {"{\"type\":\"welcome\",\"v\":1,\"room\":\"" + kRoom + "\",\"link\":\"x\",\"seat\":1,\"seed\":1}", "must be a list"},
        {"{\"type\":\"presence\",\"asked\":1,\"watchers\":0,\"seats\":[{\"seat\":1}]}", "\"name\" is missing"},
        {"{\"type\":\"presence\",\"asked\":1,\"watchers\":0,\"seats\":[1,2,3,4,5]}", "at most 4"},
        {"{\"type\":\"restarting\",\"now\":true}", "unknown field"},
    };
    for (const auto& [frame, why] : bad) {
        MessageRead<ServerMessage> read = readServerMessage(frame);
        EXPECT_FALSE(read.message) << frame;
        EXPECT_NE(read.error.find(why), std::string::npos) << frame << " -> " << read.error;
    }
}

}  // namespace
}  // namespace vorx::online
