#include "server/http_session.h"

#include <boost/asio/dispatch.hpp>

#include "server/connection.h"
#include "server/front_page.h"
#include "server/http_routes.h"
#include "server/server.h"
#include "server/server_log.h"
#include "server/static_files.h"
#include "server/upgrade_admission.h"

namespace vorx::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

std::string remoteAddress(MaybeTlsStream& stream) {
    beast::error_code ec;
    auto endpoint = stream.socket().remote_endpoint(ec);
    return ec ? std::string("unknown") : endpoint.address().to_string();
}

// What a page file's answer adds to the headers every answer has.
struct Extra {
    std::string etag;
    bool gzip = false, vary = false;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, Server& server) : stream_(std::move(socket), server.tlsContext()), server_(server) {
        address_ = remoteAddress(stream_);
    }
    ~HttpSession() {
        if (counted_) server_.release(address_);
    }

    void start() {
        if (!server_.admit(address_)) {
            // Said in plain HTTP: the client has not asked for anything yet.
            counted_ = false;
            const std::string body = "too many connections from this address\n";
            auto text = std::make_shared<std::string>(
                "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
            net::async_write(stream_, net::buffer(*text), [self = shared_from_this(), text](beast::error_code, std::size_t) {
                beast::error_code ignored;
                self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            });
            return;
        }
        if (!stream_.secure()) return read();
        // TLS first: a client that does not finish its handshake in time is
        // let go like one that sends no request.
        stream_.expires_after(std::chrono::seconds(10));
        stream_.tls().async_handshake(net::ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
            if (ec) {
                beast::error_code ignored;
                self->stream_.socket().close(ignored);
                return;
            }
            self->read();
        });
    }

private:
    void read() {
        parser_.emplace();
        parser_->header_limit(8192);
        parser_->body_limit(4096);
        stream_.expires_after(std::chrono::seconds(30));
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            // Whatever fails in answering one request is that request's 500.
            try {
                self->onRead(ec);
            } catch (const std::exception& e) {
                self->failed(e.what());
            } catch (...) {
                self->failed("an error of no known kind");
            }
        });
    }

    void failed(const std::string& why) {
        logLine("a request from " + address_ + " failed: " + why);
        http::request<http::string_body> req{http::verb::get, "/", 11};
        req.keep_alive(false);
        respond(req, http::status::internal_server_error, "text/plain", "the server could not answer this request\n");
    }

    void onRead(beast::error_code ec) {
        if (ec) {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        http::request<http::string_body> req = parser_->release();
        Route route = routeOf(req.target());
        if (websocket::is_upgrade(req)) {
            if (route.kind != Route::Kind::Socket) return respond(req, http::status::not_found, "text/plain", "the WebSocket is at /ws\n");
            Admission admission = admitUpgrade(req, server_, address_);
            address_ = admission.address;
            counted_ = admission.counted;
            if (!admission.admitted) return respond(req, admission.status, "text/plain", admission.refusal);
            stream_.expires_never();
            counted_ = false;  // the WebSocket connection releases the address
            auto c = std::make_shared<Connection>(std::move(stream_), server_, address_, admission.linkBase);
            server_.track(c);
            c->start(std::move(req));
            return;
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return respond(req, http::status::method_not_allowed, "text/plain", "only GET and HEAD are served\n");
        switch (route.kind) {
        case Route::Kind::BadRequest: return respond(req, http::status::bad_request, "text/plain", route.why + "\n");
        case Route::Kind::RoomList: {
            // The list of a shared store is the store's: it is asked on the
            // store's threads, and the answer comes back to this strand.
            auto asked = std::make_shared<http::request<http::string_body>>(std::move(req));
            server_.storeWork([self = shared_from_this(), asked] {
                std::string list = self->server_.roomListJson();
                net::dispatch(self->stream_.socket().get_executor(), [self, asked, list = std::move(list)]() mutable {
                    self->respond(*asked, http::status::ok, "application/json", std::move(list));
                });
            });
            return;
        }
        case Route::Kind::Health: {
            // For a load balancer: 200 while this server takes rooms, 503
            // once it is stopping, so that no new client is sent to it.
            const std::string line = server_.healthLine();
            return respond(req, server_.stopping() ? http::status::service_unavailable : http::status::ok,
                           "text/plain; charset=utf-8", line + "\n");
        }
        case Route::Kind::Metrics:
            // Only for whom the host lets read it (--metrics); to anyone
            // else it is not there.
            if (!server_.metricsAllowed(address_)) return respond(req, http::status::not_found, "text/plain", "not found\n");
            return respond(req, http::status::ok, "text/plain; version=0.0.4; charset=utf-8", server_.metricsText());
        case Route::Kind::Socket:
            return respond(req, http::status::upgrade_required, "text/plain", "/ws is the rooms' WebSocket\n");
        case Route::Kind::NotFound: return respond(req, http::status::not_found, "text/plain", "not found\n");
        case Route::Kind::File: break;
        }
        serveFile(req, route.file);
    }

    // A page file, or the server's own front page in place of a missing
    // index.html; anything that is not a regular file inside --web is not found.
    void serveFile(const http::request<http::string_body>& req, const std::string& file) {
        StaticAsk ask;
        ask.file = file;
        ask.takesGzip = takesGzip(req[http::field::accept_encoding]);
        ask.ifNoneMatch = req[http::field::if_none_match];
        StaticAnswer a = readStaticFile(server_.webDir(), ask);
        if (a.kind == StaticAnswer::Kind::Missing) {
            if (file == "index.html") return respond(req, http::status::ok, contentTypeOf("index.html"), frontPage());
            return respond(req, http::status::not_found, "text/plain", "not found\n");
        }
        Extra extra;
        extra.etag = a.etag;
        extra.gzip = a.gzip;
        extra.vary = true;
        if (a.kind == StaticAnswer::Kind::NotModified)
            return respond(req, http::status::not_modified, contentTypeOf(file), {}, extra);
        respond(req, http::status::ok, contentTypeOf(file), std::move(a.body), extra);
    }

    void respond(const http::request<http::string_body>& req, http::status status, const std::string& type,
                 std::string body, const Extra& extra = Extra()) {
        auto res = std::make_shared<http::response<http::string_body>>(status, req.version());
        res->set(http::field::server, "vorx-server");
        res->set(http::field::content_type, type);
        // Always asked again, and answered 304 while the ETag holds.
        res->set(http::field::cache_control, "no-cache");
        for (const auto& [name, value] : pageSafetyHeaders(stream_.secure())) res->set(name, value);
        if (!extra.etag.empty()) res->set(http::field::etag, extra.etag);
        if (extra.gzip) res->set(http::field::content_encoding, "gzip");
        if (extra.vary) res->set(http::field::vary, "Accept-Encoding");
        res->keep_alive(req.keep_alive());
        bool head = req.method() == http::verb::head;
        res->body() = std::move(body);
        res->prepare_payload();
        if (head) res->body().clear();
        // A 304 has no body, and names no length but that of the bytes the
        // browser holds: none at all.
        if (status == http::status::not_modified) res->erase(http::field::content_length);
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
            if (ec || !res->keep_alive()) {
                beast::error_code ignored;
                self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                return;
            }
            self->read();
        });
    }

    MaybeTlsStream stream_;
    Server& server_;
    std::string address_;
    bool counted_ = true;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace

void serveHttp(tcp::socket socket, Server& server) { std::make_shared<HttpSession>(std::move(socket), server)->start(); }

}  // namespace vorx::server
