// The messages a client may send the server: each type read with its
// fields, and every malformed one refused with one line.

#include <gtest/gtest.h>

#include "core/keys.h"
#include "server/client_message.h"

namespace vorx::server {
namespace {

using T = ClientMessage::Type;

// Each frame goes as JSON text straight into readClientMessage, with no server or room behind it.
// The first test compares the fields of the returned ClientMessage, some of them decoded on the
// way, such as key names and JSON escapes. The second runs a table of bad frames, each of which
// must end in a ProtocolError whose text contains the row's fragment. Several limits are tested
// from both sides, the last accepted value here and the first refused one in the table.
TEST(ClientMessage, ReadsEveryType) {
    // The seed is the largest 32-bit value; 4294967296, one more, is refused below. The frame's
    // "public" arrives in the field listed.
    ClientMessage c = readClientMessage(R"({"type":"create","v":1,"seed":4294967295,"public":true})");
    EXPECT_EQ(c.type, T::Create);
    EXPECT_EQ(c.seed, 4294967295u);
    EXPECT_TRUE(c.listed);
    EXPECT_FALSE(readClientMessage(R"({"type":"create","v":1})").seed);

    ClientMessage j = readClientMessage(
        R"({"type":"join","v":1,"room":"0123456789abcdef","seat":3,"token":"00112233445566778899aabbccddeeff"})");
    EXPECT_EQ(j.type, T::Join);
    EXPECT_EQ(j.room, "0123456789abcdef");
    EXPECT_EQ(j.seat, 3);
    EXPECT_EQ(j.token, "00112233445566778899aabbccddeeff");
    EXPECT_TRUE(readClientMessage(R"({"type":"join","v":1,"room":"ab","watch":true})").watch);

    // The key travels in the script notation and is stored decoded: {Up} becomes the extended key
    // for its scan code, {Enter} a carriage return. As a brace opens a name, a literal one is
    // written twice.
    ClientMessage k = readClientMessage(R"({"type":"key","key":"{Up}","at":17})");
    EXPECT_EQ(k.type, T::Key);
    EXPECT_EQ(k.key, extendedKey(scan::Up));
    EXPECT_EQ(k.at, 17u);
    EXPECT_EQ(readClientMessage(R"({"type":"key","key":"{{","at":0})").key, "{");
    EXPECT_EQ(readClientMessage(R"({"type":"key","key":"{Enter}","at":0})").key, "\r");

    ClientMessage ch = readClientMessage(R"({"type":"check","n":40,"digest":"0123456789abcdef"})");
    EXPECT_EQ(ch.n, 40u);
    EXPECT_EQ(ch.digest, "0123456789abcdef");
    EXPECT_EQ(readClientMessage(R"({"type":"chat","text":"Zo\u00eb: nice shot"})").text, "Zo\xC3\xAB: nice shot");
    // Exactly 200 characters still pass; the table has 201 refused.
    EXPECT_EQ(readClientMessage(std::string(R"({"type":"chat","text":")") + std::string(200, 'x') + "\"}").text.size(),
              200u);
    EXPECT_EQ(readClientMessage(R"({"type":"takeover","seat":4})").seat, 4);
    EXPECT_EQ(readClientMessage(R"({"type":"resync"})").type, T::Resync);
}

TEST(ClientMessage, RefusesWhatIsNotOneWellFormedMessage) {
    struct Case {
        // A std::string, since the long rows are put together at run time.
        std::string frame;
        const char* says;
    };
    const Case cases[] = {
        {"", "one JSON object"},
        {"{", "one JSON object"},
        {"[1]", "one JSON object"},
        {"\"key\"", "one JSON object"},
        {R"({"type":"key","key":"a","at":0} x)", "one JSON object"},
        {R"({"key":"a"})", "\"type\" is missing"},
        {R"({"type":7})", "\"type\" must be a string"},
        {R"({"type":"dance"})", "unknown message type \"dance\""},
        {R"({"type":"create"})", "\"v\""},
        {R"({"type":"create","v":2})", "version 1"},
        {R"({"type":"create","v":1,"seed":-1})", "0 to 4294967295"},
        {R"({"type":"create","v":1,"seed":4294967296})", "0 to 4294967295"},
        {R"({"type":"create","v":1,"seed":1.5})", "0 to 4294967295"},
        {R"({"type":"create","v":1,"public":"yes"})", "true or false"},
        {R"({"type":"join","v":1})", "\"room\" is missing"},
        {R"({"type":"join","v":1,"room":"../x"})", "room code"},
        {R"({"type":"join","v":1,"room":"ab","seat":5})", "1 to 4"},
        {R"({"type":"join","v":1,"room":"ab","seat":0})", "1 to 4"},
        {R"({"type":"join","v":1,"room":"ab","seat":2,"token":"xyz"})", "32 lowercase hex"},
        {R"({"type":"join","v":1,"room":"ab","token":"00112233445566778899aabbccddeeff"})", "needs the \"seat\""},
        {R"({"type":"join","v":1,"room":"ab","watch":true,"seat":2})", "no seat"},
        {R"({"type":"key","at":0})", "\"key\" is missing"},
        {R"({"type":"key","key":"ab","at":0})", "one key"},
        {R"({"type":"key","key":"","at":0})", "one key"},
        {R"({"type":"key","key":"{Nope}","at":0})", "one key"},
        {R"({"type":"key","key":"\n","at":0})", "\"key\" must be"},
        {R"({"type":"key","key":"a"})", "\"at\" is missing"},
        {R"({"type":"key","key":"a","at":-3})", "whole number"},
        {R"({"type":"check","n":1,"digest":"0123"})", "16 lowercase hex"},
        {R"({"type":"check","n":1,"digest":"0123456789ABCDEF"})", "16 lowercase hex"},
        {R"({"type":"chat","text":"a\u0007b"})", "control"},
        {std::string(R"({"type":"chat","text":")") + std::string(201, 'x') + "\"}", "200 characters"},
        {"{\"type\":\"chat\",\"text\":\"\xC3\"}", "one JSON object"},  // not UTF-8
        {R"({"type":"takeover","seat":1})", "2 to 4"},
        {R"({"type":"takeover"})", "\"seat\" is missing"},
        {std::string(R"({"type":"resync","pad":")") + std::string(5000, ' ') + "\"}", "4096 bytes"},
    };
    for (const Case& c : cases) {
        try {
            // The result is dropped, as returning at all is the failure. Another exception type is
            // not caught here and would end the test before the remaining rows.
            readClientMessage(c.frame);
            // The frame is cut to 80 bytes to keep the oversized rows from flooding the output.
            ADD_FAILURE() << c.frame.substr(0, 80) << ": read";
        } catch (const ProtocolError& e) {
            std::string m = e.what();
            EXPECT_NE(m.find(c.says), std::string::npos) << c.frame.substr(0, 80) << ": " << m;
            EXPECT_EQ(m.find('\n'), std::string::npos) << m;
        }
    }
}

}  // namespace
}  // namespace vorx::server
