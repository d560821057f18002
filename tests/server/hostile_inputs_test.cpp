// The real server against hostile frames, handshakes and requests, each
// followed by an honest two-seat match that must still play: no input ends
// the server, and each is refused with a reason where it has a place to
// say one.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <filesystem>
#include <functional>

#include <boost/asio/connect.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "support/scratch_dir.h"
#include "support/shell_command.h"
#include "raw_client.h"
#include "server_process.h"

namespace vorx::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using json = nlohmann::json;
using namespace std::chrono_literals;

// A WebSocket client that can send what the protocol's own clients never
// do: binary frames, bytes that are not UTF-8, frames of any size.
struct FrameClient {
    explicit FrameClient(std::uint16_t port) : ws(io) {
        beast::get_lowest_layer(ws).connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        beast::get_lowest_layer(ws).expires_after(5s);
        ws.handshake("127.0.0.1:" + std::to_string(port), "/ws");
    }
    void send(const std::string& bytes, bool text = true) {
        ws.text(text);
        beast::error_code ec;
        ws.write(asio::buffer(bytes), ec);
    }
    // Every message until the server closes the connection (true) or 3 s.
    bool closed(std::vector<json>& messages) {
        for (;;) {
            beast::get_lowest_layer(ws).expires_after(3s);
            beast::flat_buffer buffer;
            beast::error_code ec;
            ws.read(buffer, ec);
            if (ec) return ec != beast::error::timeout;
            messages.push_back(json::parse(beast::buffers_to_string(buffer.data()), nullptr, false));
        }
    }
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws;
};

// The server's whole answer to raw bytes, read until it closes or 3 s.
std::string exchange(std::uint16_t port, const std::string& bytes) {
    asio::io_context io;
    beast::tcp_stream s(io);
    s.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // Reads here wait at most 3 s (a stream's own time limit holds for
    // asynchronous reads only).
    timeval limit{3, 0};
    setsockopt(s.socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    beast::error_code ec;
    asio::write(s, asio::buffer(bytes), ec);
    std::string answer;
    char chunk[4096];
    while (!ec) {
        std::size_t n = s.read_some(asio::buffer(chunk), ec);
        answer.append(chunk, n);
    }
    return answer;
}

std::string upgrade(const std::string& target, const std::string& headers) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: close, Upgrade\r\n" + headers +
           "\r\n";
}
const std::string kKey = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";

std::string statusOf(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

bool said(const std::vector<json>& messages, const std::string& part) {
    for (const json& m : messages)
        if (m.is_object() && m.value("type", "") == "error" && m.value("reason", "").find(part) != std::string::npos)
            return true;
    return false;
}

// Two seats play: seat 1 names its tank, then seat 2 is asked and plays.
void honestMatch(std::uint16_t port, const std::string& after) {
    SCOPED_TRACE("the honest match after: " + after);
    RawClient a(port), b(port);
    a.send({{"type", "create"}, {"v", 1}, {"seed", 5}});
    auto w = a.next("welcome");
    ASSERT_TRUE(w);
    b.send({{"type", "join"}, {"v", 1}, {"room", (*w)["room"]}});
    ASSERT_TRUE(b.next("welcome"));
    const char* keys[] = {"s", "A", "n", "n", "{Enter}"};
    for (std::size_t i = 0; i < 5; ++i) {
        a.send({{"type", "key"}, {"key", keys[i]}, {"at", i}});
        auto k = b.next("key");
        ASSERT_TRUE(k) << i;
        EXPECT_EQ((*k)["n"], i + 1);
    }
    b.send({{"type", "key"}, {"key", "B"}, {"at", 5}});
    std::optional<json> k;
    for (int i = 0; i < 6 && (!k || (*k)["n"] != 6); ++i) k = a.next("key");
    ASSERT_TRUE(k);
    EXPECT_EQ((*k)["n"], 6);
    EXPECT_EQ((*k)["seat"], 2);
}

TEST(HostileInputs, EachIsRefusedAndAnHonestMatchStillPlays) {
    ScratchDir dir;
    // A folder among the page's files, as a build's cmake/ is.
    std::filesystem::create_directories(dir.file("rooms/no-page/cmake"));
    ServerProcess server(dir.file("rooms"), dir.file("server.log"));
    ASSERT_FALSE(server.url().empty());
    const std::uint16_t port = server.port();
    honestMatch(port, "nothing");

    auto inRoom = [&](FrameClient& c) {
        c.send(R"({"type":"create","v":1})");
        beast::flat_buffer buffer;
        c.ws.read(buffer);
    };
    struct FrameCase {
        const char* name;
        std::function<void(FrameClient&)> act;
        const char* says;  // in the error before the close; "" when the close is the WebSocket's own
    };
    const FrameCase frames[] = {
        {"a binary frame", [](FrameClient& c) { c.send(R"({"type":"create","v":1})", false); }, "binary frames"},
        {"a binary frame in a room",
         [&](FrameClient& c) {
             inRoom(c);
             c.send(R"({"type":"key","key":"s","at":0})", false);
         },
         "binary frames"},
        {"a field given twice", [](FrameClient& c) { c.send(R"({"type":"join","type":"create","v":1})"); },
         "given twice"},
        {"text that is not UTF-8", [](FrameClient& c) { c.send("{\"type\":\"chat\",\"text\":\"\xff\xfe\"}"); }, ""},
        {"a frame of 100 KB", [](FrameClient& c) { c.send(std::string(100000, ' ')); }, ""},
        {"JSON nested 2000 deep", [](FrameClient& c) { c.send(std::string(2000, '[') + std::string(2000, ']')); },
         "not a JSON object"},
        {"a number past any range",
         [](FrameClient& c) { c.send(R"({"type":"create","v":1e999})"); }, ""},
    };
    for (const FrameCase& c : frames) {
        SCOPED_TRACE(c.name);
        {
            FrameClient client(port);
            c.act(client);
            std::vector<json> messages;
            EXPECT_TRUE(client.closed(messages));
            if (*c.says) {
                EXPECT_TRUE(said(messages, c.says));
            }
        }
        honestMatch(port, c.name);
    }

    struct RawCase {
        const char* name;
        std::string bytes;
        std::vector<std::string> statuses;  // any of these; "" for a close without an answer
    };
    const RawCase raws[] = {
        {"another WebSocket version", upgrade("/ws", kKey + "Sec-WebSocket-Version: 8\r\n"),
         {"HTTP/1.1 426 Upgrade Required", "HTTP/1.1 400 Bad Request"}},
        {"no WebSocket key", upgrade("/ws", "Sec-WebSocket-Version: 13\r\n"), {"HTTP/1.1 400 Bad Request"}},
        {"an upgrade elsewhere", upgrade("/rooms.json", kKey + "Sec-WebSocket-Version: 13\r\n"),
         {"HTTP/1.1 404 Not Found"}},
        {"a header of 20 KB", "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(20000, 'p') + "\r\n\r\n", {""}},
        {"a body of 1 MB announced", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\nabc", {""}},
        {"a TLS hello to the plain port", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), {""}},
        {"a folder among the page's files", "GET /cmake HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         {"HTTP/1.1 404 Not Found", "HTTP/1.1 500 Internal Server Error"}},
        {"a path out of the page's folder", "GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         {"HTTP/1.1 400 Bad Request", "HTTP/1.1 404 Not Found"}},
    };
    for (const RawCase& c : raws) {
        SCOPED_TRACE(c.name);
        const std::string status = statusOf(exchange(port, c.bytes));
        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status), c.statuses.end()) << status;
        honestMatch(port, c.name);
    }
    EXPECT_EQ(server.stop(), 0) << server.log();
}

// Refused joins past the allowance cost the address a minute each, not
// the rest of the hour.
TEST(HostileInputs, GuessedRoomsShutAnAddressOutForAMinuteNotAnHour) {
    ScratchDir dir;
    ServerProcess server(dir.file("rooms"), dir.file("server.log"));
    std::string last;
    for (int i = 0; i < 21; ++i) {
        RawClient guess(server.port());
        guess.send({{"type", "join"}, {"v", 1}, {"room", "0123456789abcdef"}});
        auto e = guess.next("error");
        ASSERT_TRUE(e) << i;
        last = (*e)["reason"];
    }
    EXPECT_EQ(last.rfind("too many refused joins from this address: try again in ", 0), 0u) << last;
    const int seconds = std::stoi(last.substr(last.rfind(" in ") + 4));
    EXPECT_GE(seconds, 1);
    EXPECT_LE(seconds, 61);
}

}  // namespace
}  // namespace vorx::test
