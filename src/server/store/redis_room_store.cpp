#include "server/store/redis_room_store.h"

#include <charconv>

#include "server/store/store_keys.h"
#include "server/store/stream_entry.h"

namespace vorx::store {

namespace {

// KEYS: meta, live rooms. ARGV: seed, public, created, code.
const char* const kCreateScript = R"lua(
if redis.call('EXISTS', KEYS[1]) == 1 then
  local had = redis.call('HMGET', KEYS[1], 'seed', 'created')
  if had[1] == ARGV[1] and had[2] == ARGV[3] then return 'OK' end
  return redis.error_reply('EXISTS a room of this code is already kept')
end
redis.call('HSET', KEYS[1], 'seed', ARGV[1], 'public', ARGV[2], 'created', ARGV[3], 'finished', '0')
redis.call('SADD', KEYS[2], ARGV[4])
return 'OK'
)lua";

// KEYS: owner, log. ARGV: node, number, seat, key.
const char* const kAppendScript = R"lua(
if redis.call('GET', KEYS[1]) ~= ARGV[1] then
  return redis.error_reply('NOTOWNER this node does not hold the room')
end
local top = redis.call('XREVRANGE', KEYS[2], '+', '-', 'COUNT', 1)
local n = 0
if #top > 0 then n = tonumber(string.match(top[1][1], '^0%-(%d+)$')) end
local want = tonumber(ARGV[2])
if want == n and n > 0 then
  local f = top[1][2]
  if f[2] == ARGV[3] and f[4] == ARGV[4] then return 'OK' end
  return redis.error_reply('CONFLICT the log already holds another key of this number')
end
if want ~= n + 1 then
  return redis.error_reply('GAP the log holds keys up to ' .. n)
end
redis.call('XADD', KEYS[2], '0-' .. ARGV[2], 'seat', ARGV[3], 'key', ARGV[4])
return 'OK'
)lua";

// KEYS: meta, log, live rooms, public rooms. ARGV: code, keep ms (0: for ever).
const char* const kFinishScript = R"lua(
redis.call('HSET', KEYS[1], 'finished', '1')
redis.call('SREM', KEYS[3], ARGV[1])
redis.call('HDEL', KEYS[4], ARGV[1])
if tonumber(ARGV[2]) > 0 then
  redis.call('PEXPIRE', KEYS[1], ARGV[2])
  redis.call('PEXPIRE', KEYS[2], ARGV[2])
end
return 'OK'
)lua";

bool isHex64(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void checkCode(const std::string& code) {
    if (!validRoomCode(code)) throw StoreError("not a room code");
}

// The header of a room from its hash's fields, refused field by field.
RoomLog readMeta(const std::string& code, const RedisReply& r) {
    RoomLog log;
    log.header.code = code;
    bool seenSeed = false;
    for (std::size_t i = 0; i + 1 < r.elements.size(); i += 2) {
        const std::string& name = r.elements[i].text;
        const std::string& value = r.elements[i + 1].text;
        auto bad = [&] { return StoreError("room " + code + ": its " + name + " in the store makes no sense"); };
        if (name == "seed") {
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), log.header.seed);
            if (value.empty() || ec != std::errc{} || end != value.data() + value.size()) throw bad();
            seenSeed = true;
        } else if (name == "public" || name == "finished") {
            if (value != "0" && value != "1") throw bad();
            (name == "public" ? log.header.isPublic : log.finished) = value == "1";
        } else if (name == "created") {
            if (value.size() > 40 || value.find_first_of("\r\n") != std::string::npos) throw bad();
            log.header.created = value;
        } else if (name.size() == 6 && name.rfind("token", 0) == 0 && name[5] >= '1' && name[5] <= '4') {
            if (!isHex64(value)) throw bad();
            log.tokenHashes[static_cast<std::size_t>(name[5] - '1')] = value;
        }
        // Other fields are a later version's: left alone.
    }
    if (!seenSeed) throw StoreError("room " + code + ": the store has no seed for it");
    return log;
}

}  // namespace

RedisRoomStore::RedisRoomStore(RedisConnection& redis, std::string node, std::chrono::milliseconds keepFinished)
    : redis_(redis), node_(std::move(node)), keepFinished_(keepFinished) {}

void RedisRoomStore::createRoom(const RoomHeader& h) {
    checkCode(h.code);
    expectText(redis_.command({"EVAL", kCreateScript, "2", keys::meta(h.code), keys::liveRooms, std::to_string(h.seed),
                               h.isPublic ? "1" : "0", h.created, h.code}),
               "creating room " + h.code);
}

void RedisRoomStore::appendKey(const std::string& code, const LoggedKey& key) {
    checkCode(code);
    if (key.seat < 1 || key.seat > kSeats || key.number < 1) throw StoreError("a key needs a number and a seat 1 to 4");
    RedisReply r = redis_.command({"EVAL", kAppendScript, "2", keys::owner(code), keys::log(code), node_,
                                   std::to_string(key.number), std::to_string(key.seat), streamKeyText(key.key)});
    if (r.isError() && r.text.rfind("NOTOWNER", 0) == 0)
        throw NotOwnerError("room " + code + ": this node no longer holds it");
    expectText(r, "adding key " + std::to_string(key.number) + " to room " + code);
}

void RedisRoomStore::setTokenHash(const std::string& code, int seat, const std::string& tokenHash) {
    checkCode(code);
    if (seat < 1 || seat > kSeats || !isHex64(tokenHash)) throw StoreError("a token hash is 64 hex digits for seat 1 to 4");
    expectInteger(redis_.command({"HSET", keys::meta(code), "token" + std::to_string(seat), tokenHash}),
                  "keeping a seat of room " + code);
}

void RedisRoomStore::finishRoom(const std::string& code) {
    checkCode(code);
    expectText(redis_.command({"EVAL", kFinishScript, "4", keys::meta(code), keys::log(code), keys::liveRooms,
                               keys::publicRooms, code, std::to_string(keepFinished_.count())}),
               "finishing room " + code);
}

std::vector<LoggedKey> RedisRoomStore::keysAfter(const std::string& code, int after, int count) {
    checkCode(code);
    std::string start = after <= 0 ? "-" : "(" + streamIdOf(after);
    RedisReply r = redis_.command({"XRANGE", keys::log(code), start, "+", "COUNT", std::to_string(count)});
    if (r.isError()) expectText(r, "reading the log of room " + code);
    std::vector<LoggedKey> out;
    for (const RedisReply& entry : r.elements) {
        if (entry.elements.size() != 2) throw StoreError("room " + code + ": a log entry without fields");
        std::vector<std::pair<std::string, std::string>> fields;
        const auto& f = entry.elements[1].elements;
        for (std::size_t i = 0; i + 1 < f.size(); i += 2) fields.emplace_back(f[i].text, f[i + 1].text);
        if (f.size() % 2 != 0) fields.emplace_back(f.back().text, "");
        out.push_back(readStreamEntry(entry.elements[0].text, fields));
    }
    return out;
}

std::optional<RoomLog> RedisRoomStore::loadRoom(const std::string& code) {
    checkCode(code);
    RedisReply meta = redis_.command({"HGETALL", keys::meta(code)});
    if (meta.isError()) expectText(meta, "reading room " + code);
    if (meta.elements.empty()) return std::nullopt;
    RoomLog log = readMeta(code, meta);
    constexpr int kPage = 1000;
    for (;;) {
        std::vector<LoggedKey> page = keysAfter(code, log.keys.empty() ? 0 : log.keys.back().number, kPage);
        for (LoggedKey& k : page) {
            const int expected = static_cast<int>(log.keys.size()) + 1;
            if (k.number != expected)
                throw StoreError("room " + code + ": its log has key " + std::to_string(k.number) + " where key " +
                                 std::to_string(expected) + " belongs");
            log.keys.push_back(std::move(k));
        }
        if (static_cast<int>(page.size()) < kPage) return log;
    }
}

std::vector<std::string> RedisRoomStore::liveRooms() {
    RedisReply r = redis_.command({"SMEMBERS", keys::liveRooms});
    if (r.isError()) expectText(r, "listing the rooms");
    std::vector<std::string> out;
    for (const RedisReply& m : r.elements)
        if (m.type == RedisReply::Type::String && validRoomCode(m.text)) out.push_back(m.text);
    return out;
}

}  // namespace vorx::store
