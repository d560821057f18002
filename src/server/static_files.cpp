/*
 * Answers a request for one page file in steps that each narrow the last: the folder and name are
 * resolved to real paths, the file is opened, its kind and size are checked, and only then is its
 * tag compared or its content read. After the open, everything works from the one descriptor and
 * the stat taken from it, so size, tag and bytes concern the same file. The header parsers walk
 * views of the caller's text, and no state is kept between requests.
 */
#include "server/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

namespace vorx::server {

namespace {

struct Fd {
    // Negative means nothing is open, so the destructor skips it after a failed open.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The path with every link resolved, or nothing when it does not resolve.
std::optional<std::string> resolved(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

// The descriptor is shared because a copied Fd would close the same number twice.
struct Opened {
    std::shared_ptr<Fd> file;
    struct stat info {};
};

// `name` in `root`, opened when it is a regular file inside the folder.
std::optional<Opened> openInside(const std::string& realRoot, const std::string& name) {
    auto real = resolved(realRoot + "/" + name);
    // A bare prefix test is not enough: with root /srv/web, the path /srv/web2/a matches all 8
    // characters but has '2' where the slash must be. The length test comes first, so that index
    // exists.
    if (!real || real->size() <= realRoot.size() + 1 || real->compare(0, realRoot.size(), realRoot) != 0 ||
        (*real)[realRoot.size()] != '/')
        return std::nullopt;
    // Resolved already, so the last part is no link now; one put there
    // since is refused. O_NONBLOCK: a FIFO must not wait for a writer.
    Opened o;
    o.file = std::make_shared<Fd>();
    o.file->fd = ::open(real->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (o.file->fd < 0) return std::nullopt;
    // Asked of the descriptor, not the path, so a file swapped after the open cannot change the
    // answer. A size of exactly kMaxStaticFile still passes.
    if (::fstat(o.file->fd, &o.info) != 0 || !S_ISREG(o.info.st_mode) ||
        static_cast<std::uint64_t>(o.info.st_size) > kMaxStaticFile)
        return std::nullopt;
    return o;
}

// The whole file, or nothing when it cannot be read to the length it had.
std::optional<std::string> readWhole(const Opened& o) {
    // The length is fixed by the earlier fstat: bytes appended since are left out, and an empty
    // file skips the loop and gives an empty body.
    std::string body(static_cast<std::size_t>(o.info.st_size), '\0');
    std::size_t got = 0;
    while (got < body.size()) {
        ssize_t n = ::read(o.file->fd, body.data() + got, body.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;  // an error, or cut short while read: not served half
        got += static_cast<std::size_t>(n);
    }
    return body;
}

std::string hex(std::uint64_t v) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // The body runs once even for 0, which gives "0"; 255 gives "ff".
    do {
        out.insert(out.begin(), kHex[v & 15]);
        v >>= 4;
    } while (v);
    return out;
}

// The quotes are part of the tag. 255 bytes changed at second 1 give "ff-3b9aca00", and the -gz
// ending keeps the packed form's tag distinct even at equal size and time.
std::string etagOf(const struct stat& info, bool gzip) {
    const std::uint64_t ns = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000ull +
                             static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    return "\"" + hex(static_cast<std::uint64_t>(info.st_size)) + "-" + hex(ns) + (gzip ? "-gz" : "") + "\"";
}

bool newerOrSame(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                                : a.st_mtim.tv_nsec >= b.st_mtim.tv_nsec;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

bool takesGzip(std::string_view header) {
    while (!header.empty()) {
        std::size_t comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        std::size_t semi = item.find(';');
        std::string_view coding = trimmed(item.substr(0, semi));
        // The first entry that is gzip or * decides; other codings are passed over.
        if (!sameWord(coding, "gzip") && coding != "*") continue;
        if (semi == std::string_view::npos) return true;
        // q=0 (or 0.0, 0.000) refuses it.
        std::string_view param = trimmed(item.substr(semi + 1));
        if (param.size() < 2 || lower(param[0]) != 'q' || param[1] != '=') return true;
        std::string_view q = trimmed(param.substr(2));
        // Any character besides 0 and the point makes the weight non-zero: 0.5 accepts, 0.000
        // refuses.
        return q.find_first_not_of("0.") != std::string_view::npos;
    }
    return false;
}

// Splitting at commas suits the tags made by etagOf, which contain none.
bool etagMatches(std::string_view header, std::string_view etag) {
    while (!header.empty()) {
        std::size_t comma = header.find(',');
        std::string_view item = trimmed(header.substr(0, comma));
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        if (item == "*" || item == etag) return true;
        // A weak validator names the same bytes for If-None-Match.
        if (item.size() > 2 && item.substr(0, 2) == "W/" && item.substr(2) == etag) return true;
    }
    return false;
}

std::vector<std::pair<std::string, std::string>> pageSafetyHeaders(bool secure) {
    // Styles may be inline: the page's own <style> and the panel's sizes.
    std::vector<std::pair<std::string, std::string>> h = {
        {"Content-Security-Policy",
         "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob:; connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
         "frame-ancestors 'none'"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Content-Type-Options", "nosniff"},
    };
    if (secure) h.emplace_back("Strict-Transport-Security", "max-age=31536000");
    return h;
}

StaticAnswer readStaticFile(const std::string& root, const StaticAsk& ask) {
    StaticAnswer a;
    if (root.empty() || ask.file.empty()) return a;
    auto realRoot = resolved(root);
    if (!realRoot) return a;
    const std::string name(ask.file);
    auto plain = openInside(*realRoot, name);
    // The plain file must exist even when the packed one is sent, since its time decides whether
    // the packed one is current.
    if (!plain) return a;
    // NAME.gz when the browser takes it and the build packed this NAME.
    std::optional<Opened> packed = ask.takesGzip ? openInside(*realRoot, name + ".gz") : std::nullopt;
    const bool usePacked = packed && newerOrSame(packed->info, plain->info);
    const Opened& sent = usePacked ? *packed : *plain;
    a.gzip = usePacked;
    a.etag = etagOf(sent.info, a.gzip);
    // Compared before any read, so a match costs no file content.
    if (!ask.ifNoneMatch.empty() && etagMatches(ask.ifNoneMatch, a.etag)) {
        a.kind = StaticAnswer::Kind::NotModified;
        return a;
    }
    auto body = readWhole(sent);
    // A fresh answer drops the tag and gzip flag already set, leaving Missing.
    if (!body) return StaticAnswer{};
    a.kind = StaticAnswer::Kind::Body;
    a.body = std::move(*body);
    return a;
}

}  // namespace vorx::server
