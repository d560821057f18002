// The store's replies from fuzzed bytes, as a tree of any shape: each byte
// picks a reply's type (nil, status, error, integer, string, array of up
// to 7 at most 4 deep), a string's bytes follow their length, or a byte
// with its top bit set stands for one of the words the readers look for.
// Every reader of a room's fields, its log (XRANGE), the public rooms, an
// owner and a node's address either reads what makes sense or refuses with
// one line, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/relay.h"
#include "server/store/redis_connection.h"
#include "server/store/room_log.h"
#include "server/store/store_replies.h"
#include "server/store/stream_entry.h"

using namespace vorx;
using store::RedisReply;

namespace {

const char* const kWords[] = {"seed", "public", "finished", "created", "token1", "token2", "token3", "token4",
                              "seat", "key", "0-1", "0-2", "0-3", "1", "0", "4", "{Enter}", "a",
                              "0123456789abcdef", "2026-12-21T10:00:00Z", "http://127.0.0.1:8080/",
                              "https://[::1]:443/",
                              "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};

struct Bytes {
    const std::uint8_t* at;
    const std::uint8_t* end;
    int next() { return at < end ? *at++ : -1; }
};

std::string text(Bytes& in) {
    int n = in.next();
    if (n < 0) return "";
    if (n & 0x80) return kWords[static_cast<std::size_t>(n & 0x7f) % std::size(kWords)];
    std::string out;
    while (n-- > 0 && in.at < in.end) out.push_back(static_cast<char>(*in.at++));
    return out;
}

RedisReply reply(Bytes& in, int depth) {
    RedisReply r;
    int t = in.next();
    if (t < 0) return r;
    switch (t % 6) {
    case 0: break;
    case 1: r.type = RedisReply::Type::Status; r.text = text(in); break;
    case 2: r.type = RedisReply::Type::Error; r.text = text(in); break;
    case 3: r.type = RedisReply::Type::Integer; r.integer = in.next() - 2; break;
    case 4: r.type = RedisReply::Type::String; r.text = text(in); break;
    default: {
        r.type = RedisReply::Type::Array;
        int n = depth < 4 ? (t / 6) % 8 : 0;
        for (int i = 0; i < n; ++i) r.elements.push_back(reply(in, depth + 1));
    }
    }
    return r;
}

void oneLine(const std::string& m) {
    if (m.empty() || m.find('\n') != std::string::npos || m.size() > 400) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, data + size};
    const RedisReply r = reply(in, 0);
    const std::string code = "0123456789abcdef";

    try {
        store::StoredRoom room = store::readMeta(code, r);
        for (const std::string& h : room.record.tokenHashes)
            if (!h.empty() && !store::isTokenHash(h)) std::abort();
        if (room.record.created.size() > 40 || room.record.created.find('\n') != std::string::npos) std::abort();
    } catch (const server::StoreError& e) {
        oneLine(e.what());
    }

    try {
        int number = 0;
        for (const store::LoggedKey& k : store::readLogReply(code, r)) {
            if (k.seat < 1 || k.seat > 4 || k.number < 1 || k.key.empty()) std::abort();
            number = k.number;
        }
        (void)number;
    } catch (const server::StoreError& e) {
        oneLine(e.what());
    }

    for (const store::PublicRoom& p : store::readPublicRooms(r))
        if (!store::validRoomCode(p.code)) std::abort();

    // An owner and a node's address are text; an address is then read as
    // the place to relay clients to.
    try {
        const std::string url = store::expectText(r, "asking for the address of node a");
        if (auto target = server::Relay::targetOf(url)) {
            if (target->host.empty() || target->port.empty()) std::abort();
            if (target->port.find_first_not_of("0123456789") != std::string::npos) std::abort();
        }
    } catch (const server::StoreError& e) {
        oneLine(e.what());
    }
    return 0;
}
