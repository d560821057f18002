// The page's files as the server reads them: only regular files inside the
// --web folder, whatever a link, a folder or a FIFO under it pretends to
// be; packed copies sent to browsers that take them, and 304 for a browser
// that has the bytes already. And the real server asked for each of those
// by hostile requests, every one followed by one it must still answer.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/static_files.h"
#include "support/scratch_dir.h"
#include "server_process.h"

namespace vorx::server {
namespace {

namespace fs = std::filesystem;
namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;

// A --web folder with one of each kind of thing a host's folder may hold,
// and a secret beside it that must never be served.
struct WebFolder {
    // The folder is declared before web, whose initialiser calls dir.file: members are initialised
    // in the order they are declared.
    test::ScratchDir dir;
    std::string web = dir.file("web");
    WebFolder() {
        // The folders are made first, since the links and the pipe below are created inside web
        // and cannot be without it.
        fs::create_directories(web + "/cmake/sub");
        dir.write("web/index.html", "<p>page</p>");
        dir.write("web/page.js", std::string(2000, 'x'));
        dir.write("web/cmake/sub/CMakeCache.txt", "inside a folder");
        dir.write("secret.txt", "outside the page");
        // A relative link is followed from the folder that holds it: index.html here is
        // web/index.html, while ../secret.txt below climbs out of web to the secret beside it.
        fs::create_symlink("index.html", web + "/inside-link.html");
        fs::create_symlink("../secret.txt", web + "/outside-link.txt");
        fs::create_symlink(dir.file("secret.txt"), web + "/absolute-link.txt");
        fs::create_symlink("cmake", web + "/folder-link");
        // /dev/zero never comes to an end, so a reader that followed this link and read on until
        // the end would not return.
        fs::create_symlink("/dev/zero", web + "/device-link");
        fs::create_symlink("gone.html", web + "/dangling.html");
        // Making a link does not look at its target, so loop-a can be made before loop-b exists.
        // Following either one then goes round until the system gives up with an error.
        fs::create_symlink("loop-b", web + "/loop-a");
        fs::create_symlink("loop-a", web + "/loop-b");
        // A plain open of a FIFO for reading waits until somebody opens it for writing, which
        // nobody does here. The check is an EXPECT because a constructor cannot use the ASSERT
        // macros, which return.
        EXPECT_EQ(::mkfifo((web + "/pipe.js").c_str(), 0600), 0);
    }
};

TEST(StaticFiles, OnlyRegularFilesInsideTheFolderAreRead) {
    WebFolder f;
    struct Case {
        const char* name;
        const char* body;  // nullptr: missing
    };
    const Case cases[] = {
        {"index.html", "<p>page</p>"},
        {"inside-link.html", "<p>page</p>"},
        {"cmake", nullptr},
        {"folder-link", nullptr},
        {"outside-link.txt", nullptr},
        {"absolute-link.txt", nullptr},
        {"device-link", nullptr},
        {"dangling.html", nullptr},
        {"loop-a", nullptr},
        {"pipe.js", nullptr},
        {"missing.js", nullptr},
    };
    for (const Case& c : cases) {
        // The request holds the name, whether the browser takes gzip, and the tag it already
        // holds. With false and an empty tag, only the name decides the answer.
        StaticAnswer a = readStaticFile(f.web, {c.name, false, ""});
        if (!c.body) {
            EXPECT_EQ(a.kind, StaticAnswer::Kind::Missing) << c.name;
            EXPECT_TRUE(a.body.empty()) << c.name;
            // The row ends here because c.body is null, and a string must not be compared with a
            // null pointer.
            continue;
        }
        EXPECT_EQ(a.kind, StaticAnswer::Kind::Body) << c.name;
        EXPECT_EQ(a.body, c.body) << c.name;
    }
    // A web folder that does not exist gives the same Missing answer as a missing file, not an
    // exception.
    EXPECT_EQ(readStaticFile(f.dir.file("no-such-folder"), {"index.html", false, ""}).kind,
              StaticAnswer::Kind::Missing);
    // A folder that is itself a link is the folder it leads to.
    fs::create_symlink(f.web, f.dir.file("web-link"));
    EXPECT_EQ(readStaticFile(f.dir.file("web-link"), {"index.html", false, ""}).body, "<p>page</p>");
    // Coming in through web-link does not widen what may be read: ../secret.txt still leads out of
    // the real folder, so it stays missing.
    EXPECT_EQ(readStaticFile(f.dir.file("web-link"), {"outside-link.txt", false, ""}).kind,
              StaticAnswer::Kind::Missing);
}

TEST(StaticFiles, APackedCopyGoesToBrowsersThatTakeItAndAHeldOneIsNotSentAgain) {
    WebFolder f;
    // Written after the constructor wrote page.js, so the packed copy is not the older of the two;
    // an older one would be passed over, as the end of this test shows.
    f.dir.write("web/page.js.gz", "packed");
    StaticAnswer plain = readStaticFile(f.web, {"page.js", false, ""});
    StaticAnswer packed = readStaticFile(f.web, {"page.js", true, ""});
    EXPECT_EQ(plain.body.size(), 2000u);
    EXPECT_FALSE(plain.gzip);
    EXPECT_EQ(packed.body, "packed");
    EXPECT_TRUE(packed.gzip);
    EXPECT_NE(plain.etag, packed.etag) << "the two are different bytes";
    EXPECT_EQ(readStaticFile(f.web, {"index.html", true, ""}).gzip, false) << "nothing packed: sent as it is";

    // The browser holds the bytes: 304, nothing sent.
    StaticAnswer again = readStaticFile(f.web, {"page.js", true, packed.etag});
    EXPECT_EQ(again.kind, StaticAnswer::Kind::NotModified);
    EXPECT_TRUE(again.body.empty());
    EXPECT_EQ(readStaticFile(f.web, {"page.js", false, packed.etag}).kind, StaticAnswer::Kind::Body)
        << "the packed bytes' tag is not the plain file's";

    // A packed copy older than its file is from another build: not sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The pause before this write sets the two files' times apart, so that page.js is clearly
    // newer than page.js.gz even where file times are coarse.
    f.dir.write("web/page.js", "new build");
    // The request both takes gzip and holds the old packed tag, so a stale copy sent and a wrong
    // NotModified would each fail the checks below.
    StaticAnswer fresh = readStaticFile(f.web, {"page.js", true, packed.etag});
    EXPECT_EQ(fresh.kind, StaticAnswer::Kind::Body);
    EXPECT_EQ(fresh.body, "new build");
    EXPECT_FALSE(fresh.gzip);
    EXPECT_NE(fresh.etag, plain.etag) << "a changed file has a new tag";
}

TEST(StaticFiles, HeadersOfEncodingAndTagsAreReadAsBrowsersWriteThem) {
    struct Gzip {
        const char* header;
        bool takes;
    };
    // The coding is matched as a whole word in any letter case, so GZIP counts and xgzip does not.
    // A weight of zero, written 0 or 0.000, means the browser refuses it. The list type is spelled
    // out because a loop cannot deduce it from nested braces.
    for (const Gzip& c : std::initializer_list<Gzip>{{"gzip, deflate, br, zstd", true},
                                                      {"br;q=1.0, GZIP;q=0.5", true},
                                                      {"*", true},
                                                      {"gzip;q=0", false},
                                                      {"gzip;q=0.000, br", false},
                                                      {"deflate", false},
                                                      {"xgzip", false},
                                                      {"", false}})
        EXPECT_EQ(takesGzip(c.header), c.takes) << c.header;
    struct Tag {
        const char* header;
        bool matches;
    };
    // The header may list several tags, and one match is enough. A W/ prefix is ignored in the
    // comparison, but the quotes are part of the tag, so a bare 7d0-1 does not match.
    for (const Tag& c : std::initializer_list<Tag>{{"\"7d0-1\"", true},
                                                    {"\"a\", \"7d0-1\"", true},
                                                    {"W/\"7d0-1\"", true},
                                                    {"*", true},
                                                    {"\"7d0-2\"", false},
                                                    {"7d0-1", false},
                                                    {"", false}})
        EXPECT_EQ(etagMatches(c.header, "\"7d0-1\""), c.matches) << c.header;
}

// Sends one GET on a connection of its own and returns the whole answer. The target goes out
// exactly as given, so an encoded slash reaches the server still encoded. A failed connect, write
// or read throws, which the callers in the loop below catch.
http::response<http::string_body> get(std::uint16_t port, const std::string& target,
                                      std::initializer_list<std::pair<http::field, std::string>> headers = {}) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(5));
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // 11 is Beast's way of writing HTTP/1.1, a version that requires the Host field set on the
    // next line.
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, "127.0.0.1");
    for (const auto& [field, value] : headers) req.set(field, value);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return res;
}

TEST(StaticFiles, HostileRequestsForFilesLeaveTheServerServing) {
    WebFolder f;
    f.dir.write("web/manifest.webmanifest", "{}");
    // Declared after f, so the server object is destroyed before the folder it serves from.
    test::ServerProcess server(f.dir.file("rooms"), f.dir.file("server.log"), {"--web", f.web});
    ASSERT_FALSE(server.url().empty());
    struct Case {
        const char* target;
        http::status status;
    };
    // The row with %2f names, once decoded, a file that WebFolder really wrote, so its 404 is a
    // refusal and not a mere absence. The last row shows that a link staying inside the folder is
    // still served.
    const Case cases[] = {
        {"/cmake", http::status::not_found},
        {"/cmake/", http::status::not_found},
        {"/folder-link", http::status::not_found},
        {"/outside-link.txt", http::status::not_found},
        {"/absolute-link.txt", http::status::not_found},
        {"/device-link", http::status::not_found},
        {"/pipe.js", http::status::not_found},
        {"/loop-a", http::status::not_found},
        {"/dangling.html", http::status::not_found},
        {"/cmake%2fsub%2fCMakeCache.txt", http::status::not_found},
        {"/inside-link.html", http::status::ok},
    };
    for (const Case& c : cases) {
        try {
            auto res = get(server.port(), c.target);
            EXPECT_EQ(res.result(), c.status) << c.target;
            // The status alone would not show a 404 whose body carried the secret's text, so the
            // body is searched as well.
            EXPECT_EQ(res.body().find("outside the page"), std::string::npos) << c.target;
        } catch (const std::exception& e) {
            // This failure does not end the test, so the follow-up request still tells whether the
            // server survived. The FAIL further down does end it, as each later row would fail for
            // the same reason.
            ADD_FAILURE() << c.target << ": " << e.what() << "; the server's log: " << server.log();
        }
        // The next request is still answered.
        try {
            EXPECT_EQ(get(server.port(), "/index.html").body(), "<p>page</p>") << "after " << c.target;
        } catch (const std::exception& e) {
            FAIL() << "the server stopped answering after " << c.target << ": " << e.what() << "; its log: "
                   << server.log();
        }
    }

    // What every answer says about the page, and the manifest's own type.
    auto page = get(server.port(), "/");
    // The policy lets the page compile WebAssembly without also allowing JavaScript's eval.
    EXPECT_NE(page["Content-Security-Policy"].find("script-src 'self' 'wasm-unsafe-eval'"),
              std::string::npos);
    EXPECT_NE(page["Content-Security-Policy"].find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_EQ(page["X-Frame-Options"], "DENY");
    EXPECT_EQ(page["Referrer-Policy"], "no-referrer");
    // A field that is absent reads as an empty string, so this checks that the header was not sent
    // over the plain connection that get uses.
    EXPECT_EQ(page["Strict-Transport-Security"], "") << "only over https";
    EXPECT_EQ(get(server.port(), "/manifest.webmanifest")[http::field::content_type], "application/manifest+json");

    // Packed for a browser that takes it; 304 for one that holds it.
    f.dir.write("web/page.js.gz", "packed");
    // The packed copy was written while the server was running, so it has to be found when the
    // request comes, without a restart.
    auto packed = get(server.port(), "/page.js", {{http::field::accept_encoding, "gzip, br"}});
    EXPECT_EQ(packed.body(), "packed");
    EXPECT_EQ(packed[http::field::content_encoding], "gzip");
    // Vary tells caches to keep the packed and the plain answer apart, so that a browser without
    // gzip is not handed packed bytes.
    EXPECT_EQ(packed[http::field::vary], "Accept-Encoding");
    // The next request sends this tag back, and with an empty one it could not show that a held
    // copy is recognised.
    ASSERT_FALSE(packed[http::field::etag].empty());
    auto held = get(server.port(), "/page.js",
                    {{http::field::accept_encoding, "gzip"}, {http::field::if_none_match, std::string(packed[http::field::etag])}});
    EXPECT_EQ(held.result(), http::status::not_modified);
    EXPECT_TRUE(held.body().empty());
    EXPECT_EQ(held.count(http::field::content_length), 0u) << "a 304 says no length of its own";
    // Without an Accept-Encoding field the plain 2000 bytes come back, though the packed copy lies
    // beside them.
    EXPECT_EQ(get(server.port(), "/page.js").body().size(), 2000u);
}

}  // namespace
}  // namespace vorx::server
