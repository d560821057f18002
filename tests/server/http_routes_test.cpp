// What the server's HTTP side serves: the page's own files by plain name and
// nothing outside their folder, the room list and the WebSocket; and which
// browsers' pages may open the rooms.

#include <gtest/gtest.h>

#include "server/http_routes.h"

namespace vorx::server {
namespace {

// A query or fragment is cut off before the path is matched, so "/vorx.js?v=3" gives the file
// "vorx.js" and "/?room=..." gives index.html like "/" alone. The match is exact: "/health/" and
// "/ws/" are not found. A target that does not start with a slash, the empty one included, is a
// bad request rather than a missing file.
TEST(HttpRoutes, OnlyPlainNamesInThePageFolderAreFiles) {
    using K = Route::Kind;
    struct Case {
        const char* target;
        K kind;
        // Empty for every kind but File, so the test also holds routeOf to naming no file for the
        // other routes.
        const char* file;
    };
    const Case cases[] = {
        {"/", K::File, "index.html"},
        {"/?room=0123456789abcdef&seat=2", K::File, "index.html"},
        {"/#x", K::File, "index.html"},
        {"/vorx.wasm", K::File, "vorx.wasm"},
        {"/vorx.js?v=3", K::File, "vorx.js"},
        {"/ws", K::Socket, ""},
        {"/ws?x", K::Socket, ""},
        {"/rooms.json", K::RoomList, ""},
        {"/health", K::Health, ""},
        {"/health?from=balancer", K::Health, ""},
        {"/health/", K::NotFound, ""},
        {"/../etc/passwd", K::NotFound, ""},
        {"/a/b.js", K::NotFound, ""},
        {"/..", K::NotFound, ""},
        {"/.hidden", K::NotFound, ""},
        {"/%2e%2e/secret", K::NotFound, ""},
        {"/a%00b", K::NotFound, ""},
        {"/a\\b", K::NotFound, ""},
        {"//etc/passwd", K::NotFound, ""},
        {"/ws/", K::NotFound, ""},
        {"", K::BadRequest, ""},
        {"index.html", K::BadRequest, ""},
        {"http://evil/", K::BadRequest, ""},
    };
    // EXPECT_EQ does not stop the test, so one run reports every row that fails, each with its
    // target.
    for (const Case& c : cases) {
        Route r = routeOf(c.target);
        EXPECT_EQ(r.kind, c.kind) << c.target;
        EXPECT_EQ(r.file, c.file) << c.target;
    }
    // The name is made of plain letters, so its length alone must turn it from a file into a bad
    // request.
    EXPECT_EQ(routeOf("/" + std::string(3000, 'a')).kind, K::BadRequest);
    EXPECT_EQ(contentTypeOf("vorx.wasm"), "application/wasm");
    EXPECT_EQ(contentTypeOf("index.html"), "text/html; charset=utf-8");
    // A name with no extension gets the general binary type.
    EXPECT_EQ(contentTypeOf("x"), "application/octet-stream");
}

// The origin must match Host in full, port included and letter case aside: 8081 against 8080
// fails, and so does "8080.evil", which merely begins with the right text. An empty origin passes,
// but an origin with an empty Host does not.
TEST(HttpRoutes, APageMayOpenTheRoomsOnlyWhenItCameFromTheSameServer) {
    struct Case {
        const char* origin;
        const char* host;
        bool allowed;
    };
    const Case cases[] = {
        {"", "127.0.0.1:8080", true},  // not a browser
        {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
        {"http://LocalHost:8080", "localhost:8080", true},
        {"https://games.example:443", "games.example:443", true},
        {"http://127.0.0.1:8081", "127.0.0.1:8080", false},
        {"http://evil.example", "127.0.0.1:8080", false},
        {"http://127.0.0.1:8080.evil", "127.0.0.1:8080", false},
        {"null", "127.0.0.1:8080", false},
        {"file://", "127.0.0.1:8080", false},
        {"http://127.0.0.1:8080", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(originAllowed(c.origin, c.host), c.allowed) << c.origin << " at " << c.host;
}

TEST(HttpRoutes, RoomLinksStartWithTheHostAskedOrTheServersOwnAddress) {
    struct Case {
        // A std::string, since the last two rows build their hosts at run time and a pointer into
        // those temporaries would dangle.
        std::string host;
        const char* ownUrl;
        // Empty means the host itself is expected back, unchanged.
        const char* linkHost;
    };
    const Case cases[] = {
        {"games.example:8080", "http://127.0.0.1:8080/", "games.example:8080"},
        {"[::1]:8443", "https://[::1]:8443/", "[::1]:8443"},
        // No Host, or one a link cannot hold: the server's own address,
        // its scheme left out whether it is http or https.
        {"", "http://127.0.0.1:8080/", "127.0.0.1:8080"},
        {"", "https://127.0.0.1:8443/", "127.0.0.1:8443"},
        {"", "https://[::1]:8443/", "[::1]:8443"},
        {"a b", "http://127.0.0.1:8080/", "127.0.0.1:8080"},
        {"evil.example/x", "http://127.0.0.1:8080/", "127.0.0.1:8080"},
        {"x\"><script>", "https://127.0.0.1:8443/", "127.0.0.1:8443"},
        {"x?room=other", "http://127.0.0.1:8080/", "127.0.0.1:8080"},
        {"tab\there", "http://127.0.0.1:8080/", "127.0.0.1:8080"},
        {"caf\xc3\xa9", "http://127.0.0.1:8080/", "127.0.0.1:8080"},
        {std::string(255, 'a'), "http://127.0.0.1:8080/", ""},  // at the limit: taken
        {std::string(256, 'a'), "http://127.0.0.1:8080/", "127.0.0.1:8080"},
    };
    for (const Case& c : cases) {
        const std::string expected = *c.linkHost ? std::string(c.linkHost) : c.host;
        EXPECT_EQ(linkHostOf(c.host, c.ownUrl), expected) << c.host << " at " << c.ownUrl;
    }
}

}  // namespace
}  // namespace vorx::server
