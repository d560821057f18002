#pragma once
// One plain HTTP request to a server of the tests on 127.0.0.1, on Beast as
// the server itself is, so the tests need no outside HTTP client. The
// status is 0 when no HTTP answer came back within the time (a TLS port
// spoken to in plain text, a closed port).

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace vorx::test {

struct HttpReply {
    int status = 0;
    std::string body;
};

inline HttpReply httpRequest(int port, const std::string& target,
                             const std::vector<std::pair<std::string, std::string>>& headers = {},
                             boost::beast::http::verb verb = boost::beast::http::verb::get,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    HttpReply reply;
    try {
        boost::asio::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(timeout);
        stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                      static_cast<unsigned short>(port)));
        http::request<http::empty_body> request(verb, target, 11);
        request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        for (const auto& [name, value] : headers) request.set(name, value);
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        reply.status = static_cast<int>(response.result_int());
        reply.body = std::move(response.body());
    } catch (const std::exception&) {
        // No answer, or not HTTP: status 0 says so.
    }
    return reply;
}

// The headers of a browser's WebSocket upgrade at /ws, with this Origin
// (none when empty).
inline std::vector<std::pair<std::string, std::string>> upgradeHeaders(const std::string& origin = "") {
    std::vector<std::pair<std::string, std::string>> h = {{"Connection", "Upgrade"},
                                                          {"Upgrade", "websocket"},
                                                          {"Sec-WebSocket-Version", "13"},
                                                          {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    if (!origin.empty()) h.emplace_back("Origin", origin);
    return h;
}

}  // namespace vorx::test
