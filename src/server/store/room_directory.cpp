/*
 * Keeps room leases, node addresses and the list of public rooms as Redis commands over one
 * borrowed connection. An owner key holds the name of the node that has the room and expires by
 * itself; claim makes it with SET NX, while renew and release compare the name inside a Lua
 * script, in the same step as their change. The object caches nothing and takes no lock, so an
 * answer is the store's at that moment. A lapsed room goes from orphans to claim, which alone
 * decides who gets it, and is then kept by renew until release.
 */
#include "server/store/room_directory.h"

#include "server/store/room_log.h"
#include "server/store/store_keys.h"
#include "server/store/store_replies.h"

namespace vorx::store {

namespace {

// KEYS: owner, log, live rooms. ARGV: node, lease ms, code, keys held.
// 1 when the node holds the room for another lease, 0 when it has lost it.
const char* const kRenewScript = R"lua(
local owner = redis.call('GET', KEYS[1])
if owner == ARGV[1] then
  redis.call('PEXPIRE', KEYS[1], ARGV[2])
  return 1
end
if owner then return 0 end
if redis.call('SISMEMBER', KEYS[3], ARGV[3]) == 0 then return 0 end
local top = redis.call('XREVRANGE', KEYS[2], '+', '-', 'COUNT', 1)
local n = 0
if #top > 0 then n = tonumber(string.match(top[1][1], '^0%-(%d+)$')) end
if n ~= tonumber(ARGV[4]) then return 0 end
redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
return 1
)lua";

// KEYS: owner. ARGV: node.
const char* const kReleaseScript = R"lua(
if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end
return 0
)lua";

// Redis refuses an expiry of zero, so a lease of 0 ms or less is sent as 1.
std::string ms(std::chrono::milliseconds d) { return std::to_string(d.count() > 0 ? d.count() : 1); }

}  // namespace

bool validNodeName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// The check reads node_ because the parameter has been moved from by then.
RoomDirectory::RoomDirectory(RedisConnection& redis, std::string node) : redis_(redis), node_(std::move(node)) {
    if (!validNodeName(node_)) throw StoreError("a node name is 1 to 64 of A-Z a-z 0-9 . _ -");
}

// NX lets the store pick one winner when several nodes claim at once; nil means the key already
// exists. If that lease ends before owner() asks, the answer is nothing, which differs from node_,
// and the claim fails.
bool RoomDirectory::claim(const std::string& code, std::chrono::milliseconds lease) {
    RedisReply r = redis_.command({"SET", keys::owner(code), node_, "NX", "PX", ms(lease)});
    if (r.isError()) expectText(r, "claiming room " + code);
    if (!r.isNil()) return true;
    // Taken: by another node, or by this one in a first try whose reply
    // was lost.
    if (owner(code) != node_) return false;
    // This node's lease has been running since the earlier try, so it is set back to its full
    // length.
    redis_.command({"PEXPIRE", keys::owner(code), ms(lease)});
    return true;
}

// Reply i belongs to room i. With 12 keys held, a lapsed lease is taken again only if the log's
// newest id is 0-12; at 0-13 the script gives 0 and the room is reported lost. An empty log counts
// as 0.
std::vector<std::string> RoomDirectory::renew(const std::vector<Held>& rooms, std::chrono::milliseconds lease) {
    std::vector<RedisCommand> commands;
    commands.reserve(rooms.size());
    for (const Held& h : rooms)
        commands.push_back({"EVAL", kRenewScript, "3", keys::owner(h.code), keys::log(h.code), keys::liveRooms, node_,
                            ms(lease), h.code, std::to_string(h.keys)});
    std::vector<RedisReply> replies = redis_.pipeline(commands);
    std::vector<std::string> lost;
    for (std::size_t i = 0; i < rooms.size(); ++i)
        if (expectInteger(replies[i], "renewing room " + rooms[i].code) != 1) lost.push_back(rooms[i].code);
    return lost;
}

// With a separate GET and DEL, a lease that another node took in between could be deleted.
void RoomDirectory::release(const std::string& code) {
    expectInteger(redis_.command({"EVAL", kReleaseScript, "1", keys::owner(code), node_}), "releasing room " + code);
}

std::optional<std::string> RoomDirectory::owner(const std::string& code) {
    RedisReply r = redis_.command({"GET", keys::owner(code)});
    if (r.isNil()) return std::nullopt;
    return expectText(r, "asking for the owner of room " + code);
}

// The answer can be out of date once it arrives, so a code from here must still pass claim().
std::vector<std::string> RoomDirectory::orphans() {
    RedisReply members = redis_.command({"SMEMBERS", keys::liveRooms});
    if (members.isError()) expectText(members, "listing the rooms");
    std::vector<std::string> codes;
    std::vector<RedisCommand> checks;
    for (const RedisReply& m : members.elements) {
        // A code that could not have been written by a node is left alone.
        if (m.type != RedisReply::Type::String || !validRoomCode(m.text)) continue;
        // Both lists grow together so that held[i] answers for codes[i]; a skipped member must
        // enter neither.
        codes.push_back(m.text);
        checks.push_back({"EXISTS", keys::owner(m.text)});
    }
    std::vector<RedisReply> held = redis_.pipeline(checks);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (expectInteger(held[i], "asking for the owner of room " + codes[i]) == 0) out.push_back(codes[i]);
    return out;
}

// There is no NX here, so announcing again replaces the address and restarts its expiry.
void RoomDirectory::announce(const std::string& url, std::chrono::milliseconds lease) {
    expectText(redis_.command({"SET", keys::node(node_), url, "PX", ms(lease)}), "announcing node " + node_);
}

void RoomDirectory::withdraw() { expectInteger(redis_.command({"DEL", keys::node(node_)}), "withdrawing node " + node_); }

std::optional<std::string> RoomDirectory::nodeUrl(const std::string& node) {
    // The name becomes part of a key, so an invalid one is answered as unknown without asking the
    // store.
    if (!validNodeName(node)) return std::nullopt;
    RedisReply r = redis_.command({"GET", keys::node(node)});
    if (r.isNil()) return std::nullopt;
    return expectText(r, "asking for the address of node " + node);
}

void RoomDirectory::listPublic(const std::string& code, const std::string& listing) {
    expectInteger(redis_.command({"HSET", keys::publicRooms, code, listing}), "listing room " + code);
}

void RoomDirectory::publish(const std::vector<std::pair<std::string, std::optional<std::string>>>& rooms) {
    std::vector<RedisCommand> commands;
    for (const auto& [code, listing] : rooms) {
        if (listing)
            commands.push_back({"HSET", keys::publicRooms, code, *listing});
        else
            commands.push_back({"HDEL", keys::publicRooms, code});
    }
    std::vector<RedisReply> replies = redis_.pipeline(commands);
    // HSET gives 0 for a replaced listing and HDEL gives 0 for a room that was not listed, so the
    // numbers themselves are ignored.
    for (const RedisReply& r : replies) expectInteger(r, "listing the public rooms");
}

void RoomDirectory::unlistPublic(const std::string& code) {
    expectInteger(redis_.command({"HDEL", keys::publicRooms, code}), "unlisting room " + code);
}

std::vector<PublicRoom> RoomDirectory::publicRooms() {
    RedisReply r = redis_.command({"HGETALL", keys::publicRooms});
    if (r.isError()) expectText(r, "listing the public rooms");
    return readPublicRooms(r);
}

}  // namespace vorx::store
