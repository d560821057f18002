#include "server/store/redis_room_store.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <future>

#include "server/store/store_keys.h"
#include "server/store/store_replies.h"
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
// Declared a script that writes (the first line), so that a replica
// refuses it whole with READONLY rather than judging the key on what it
// has: a demoted primary's connections then move to the new one.
const char* const kAppendScript = R"lua(#!lua
if redis.call('GET', KEYS[1]) ~= ARGV[1] then
  return redis.error_reply('NOTOWNER this node does not hold the room')
end
local top = redis.call('XREVRANGE', KEYS[2], '+', '-', 'COUNT', 1)
local n = 0
if #top > 0 then n = tonumber(string.match(top[1][1], '^0%-(%d+)$')) end
local want = tonumber(ARGV[2])
if want == n and n > 0 then
  local f = top[1][2]
  if f[2] == ARGV[3] and f[4] == ARGV[4] then
    -- A write all the same (the lease as it is), so that a WAIT behind
    -- this resend covers the key an earlier connection wrote.
    redis.call('SET', KEYS[1], ARGV[1], 'KEEPTTL')
    return 'OK'
  end
  return redis.error_reply('CONFLICT the log already holds another key of this number')
end
if want ~= n + 1 then
  return redis.error_reply('GAP the log holds keys up to ' .. n)
end
redis.call('XADD', KEYS[2], '0-' .. ARGV[2], 'seat', ARGV[3], 'key', ARGV[4])
return 'OK'
)lua";

// KEYS: meta, log, live rooms, public rooms, owner. ARGV: code, keep ms (0:
// for ever), node. The room is marked finished and let go in one step, so
// nobody ever sees a finished room that a node still holds.
const char* const kFinishScript = R"lua(
redis.call('HSET', KEYS[1], 'finished', '1')
redis.call('SREM', KEYS[3], ARGV[1])
redis.call('HDEL', KEYS[4], ARGV[1])
if redis.call('GET', KEYS[5]) == ARGV[3] then redis.call('DEL', KEYS[5]) end
if tonumber(ARGV[2]) > 0 then
  redis.call('PEXPIRE', KEYS[1], ARGV[2])
  redis.call('PEXPIRE', KEYS[2], ARGV[2])
end
return 'OK'
)lua";

// WAIT for one replica, for `ms`; its reply says how many confirmed.
RedisCommand waitCommand(std::chrono::milliseconds ms) { return {"WAIT", "1", std::to_string(ms.count())}; }

// Why a write that WAIT answered was not confirmed; "" when it was.
std::string unconfirmed(const RedisReply& r, std::chrono::milliseconds ms) {
    if (r.type == RedisReply::Type::Integer && r.integer >= 1) return "";
    if (r.isError()) return "waiting for a replica: the store says " + r.text.substr(0, r.text.find_first_of("\r\n"));
    return "no replica confirmed it within " + std::to_string(ms.count()) + " ms";
}

void checkCode(const std::string& code) {
    if (!validRoomCode(code)) throw StoreError("not a room code");
}

}  // namespace

RedisRoomStore::RedisRoomStore(RedisConnection& redis, RedisRoomStoreOptions options)
    : redis_(redis), options_(std::move(options)), directory_(redis, options_.node) {
    for (int i = 0; i < options_.keyConnections; ++i) {
        auto lane = std::make_unique<Lane>();
        lane->redis = std::make_unique<RedisConnection>(redis.address(), redis.options(), redis.primary());
        Lane& l = *lane;
        lane->thread = std::thread([this, &l] { work(l); });
        lanes_.push_back(std::move(lane));
    }
}

RedisRoomStore::~RedisRoomStore() {
    for (auto& lane : lanes_) {
        {
            std::lock_guard lock(lane->mutex);
            // Set under the lane's lock, so that a worker about to sleep cannot miss it. Every
            // lane is told before the first join, so they empty their queues side by side.
            lane->stopping = true;
        }
        lane->wake.notify_all();
    }
    for (auto& lane : lanes_) lane->thread.join();
}

void RedisRoomStore::create(const server::RoomRecord& room) {
    checkCode(room.code);
    std::lock_guard lock(redisMutex_);
    expectText(redis_.command({"EVAL", kCreateScript, "2", keys::meta(room.code), keys::liveRooms,
                               std::to_string(room.seed), room.listed ? "1" : "0", room.created, room.code}),
               "creating room " + room.code);
    if (!directory_.claim(room.code, options_.lease))
        throw StoreError("room " + room.code + ": another node holds it");
    setHeld(room.code, 0);
    std::vector<RedisCommand> seats;
    for (int s = 1; s <= kSeats; ++s) {
        const std::string& h = room.tokenHashes[static_cast<std::size_t>(s - 1)];
        if (!h.empty()) seats.push_back({"HSET", keys::meta(room.code), "token" + std::to_string(s), h});
    }
    for (const RedisReply& r : redis_.pipeline(seats)) expectInteger(r, "keeping the seats of room " + room.code);
    int n = 0;
    for (const std::string& k : room.keys) {
        ++n;
        expectText(redis_.command({"EVAL", kAppendScript, "2", keys::owner(room.code), keys::log(room.code),
                                   options_.node, std::to_string(n), "1", streamKeyText(k)}),
                   "keeping room " + room.code);
    }
    setHeld(room.code, n);
    if (options_.replicaWait.count() > 0) {
        const std::string why = unconfirmed(redis_.command(waitCommand(options_.replicaWait)), options_.replicaWait);
        if (!why.empty()) throw StoreError("room " + room.code + ": " + why);
    }
}

void RedisRoomStore::setHeld(const std::string& code, int keys) {
    std::lock_guard lock(heldMutex_);
    // Taken twice at once (two clients of one room on two threads): the
    // count never goes back behind a key added meanwhile.
    auto [it, added] = held_.emplace(code, keys);
    if (!added) it->second = std::max(it->second, keys);
}

bool RedisRoomStore::holds(const std::string& code) {
    std::lock_guard lock(heldMutex_);
    return held_.count(code) != 0;
}

namespace {

// Errors travel to the callbacks as text; a lost lease starts with this
// mark, so that the calls that wait can throw NotOwnerError again.
constexpr std::string_view kNotOwner = "NOTOWNER ";

// An empty text means the key was kept, and then this returns quietly.
void throwFor(const std::string& error) {
    if (error.rfind(kNotOwner, 0) == 0) throw NotOwnerError(error.substr(kNotOwner.size()));
    if (!error.empty()) throw StoreError(error);
}

}  // namespace

int RedisRoomStore::nextNumber(const std::string& code) const {
    std::lock_guard lock(heldMutex_);
    auto it = held_.find(code);
    // A room's keys come one at a time (the next once this one is kept),
    // so the count cannot move before this one is answered.
    return it == held_.end() ? 0 : it->second + 1;
}

void RedisRoomStore::appendKey(const std::string& code, const std::string& key, int seat) {
    const int number = nextNumber(code);
    if (number == 0) throw NotOwnerError("room " + code + ": this node does not hold it");
    appendLogged(code, {number, seat, key});
}

// Does not wait for the store when there are lanes: `kept` then runs on the lane's thread, or on
// the caller's if the key is refused before it is queued. An empty text means kept. The mark of a
// lost lease is cut off, since it is meant for throwFor() only.
void RedisRoomStore::appendKeyThen(const std::string& code, const std::string& key, int seat,
                                   std::function<void(const std::string& error)> kept) {
    const int number = nextNumber(code);
    if (number == 0) return kept("room " + code + ": this node does not hold it");
    send(code, {number, seat, key}, [kept = std::move(kept)](const std::string& error) {
        kept(error.rfind(kNotOwner, 0) == 0 ? error.substr(kNotOwner.size()) : error);
    });
}

// Makes a waiting call out of send(): get() blocks until the callback has set the answer. It must
// not be called from a `kept` callback, because a lane waiting for its own queue would never go
// on.
void RedisRoomStore::appendLogged(const std::string& code, const LoggedKey& key) {
    std::promise<std::string> answer;
    send(code, key, [&answer](const std::string& error) { answer.set_value(error); });
    throwFor(answer.get_future().get());
}

RedisCommand RedisRoomStore::appendCommand(const std::string& code, const LoggedKey& key) {
    checkCode(code);
    if (key.seat < 1 || key.seat > kSeats) throw StoreError("a key is typed for a seat from 1 to 4");
    if (key.number < 1) throw StoreError("key numbers start at 1");
    const std::string text = streamKeyText(key.key);
    {
        std::lock_guard lock(heldMutex_);
        if (!held_.count(code)) throw NotOwnerError("room " + code + ": this node does not hold it");
    }
    return {"EVAL", kAppendScript, "2", keys::owner(code), keys::log(code), options_.node,
            std::to_string(key.number), std::to_string(key.seat), text};
}

std::string RedisRoomStore::settle(const std::string& code, int number, const RedisReply& r) {
    std::lock_guard lock(heldMutex_);
    if (r.isError() && r.text.rfind("NOTOWNER", 0) == 0) {
        // Let go at the next renewal, as a lease found lost there is.
        if (held_.erase(code)) lostByKeys_.push_back(code);
        return std::string(kNotOwner) + "room " + code + ": this node no longer holds it";
    }
    if (r.isError() && (r.text.rfind("CONFLICT", 0) == 0 || r.text.rfind("GAP", 0) == 0)) {
        // The room here is not where the store's log is: it is let go and
        // taken again from the log, which is the room's truth.
        held_.erase(code);
        return "adding key " + std::to_string(number) + " to room " + code + ": the store says " + r.text +
               ": the room is to be read again from the store";
    }
    try {
        expectText(r, "adding key " + std::to_string(number) + " to room " + code);
    } catch (const StoreError& e) {
        return e.what();
    }
    auto it = held_.find(code);
    if (it != held_.end()) it->second = std::max(it->second, number);
    return "";
}

void RedisRoomStore::send(const std::string& code, const LoggedKey& key,
                          std::function<void(const std::string& error)> kept) {
    Job job{code, key.number, {}, std::move(kept)};
    try {
        job.command = appendCommand(code, key);
    } catch (const NotOwnerError& e) {
        return job.kept(std::string(kNotOwner) + e.what());
    } catch (const StoreError& e) {
        return job.kept(e.what());
    }
    if (lanes_.empty()) {
        std::vector<Job> one;
        one.push_back(std::move(job));
        const std::string error = answers(one, redis_).front();
        return one.front().kept(error);
    }
    Lane& lane = *lanes_[std::hash<std::string>{}(code) % lanes_.size()];
    {
        std::lock_guard lock(lane.mutex);
        lane.jobs.push_back(std::move(job));
    }
    lane.wake.notify_one();
}

void RedisRoomStore::work(Lane& lane) {
    // Enough to carry every room's key of a busy moment in one write.
    constexpr std::size_t kBatch = 128;
    std::unique_lock lock(lane.mutex);
    for (;;) {
        lane.wake.wait(lock, [&] { return lane.stopping || !lane.jobs.empty(); });
        if (lane.jobs.empty()) return;  // stopping, and nothing left to send
        std::vector<Job> batch;
        while (!lane.jobs.empty() && batch.size() < kBatch) {
            batch.push_back(std::move(lane.jobs.front()));
            lane.jobs.pop_front();
        }
        lane.busy = true;
        lock.unlock();
        const std::vector<std::string> errors = answers(batch, *lane.redis);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const std::string& error = errors[i];
            try {
                batch[i].kept(error);
            } catch (...) {
                // One room's answer failing must not end the lane for all the others.
            }
        }
        lock.lock();
        lane.busy = false;
        if (lane.jobs.empty()) lane.idle.notify_all();
    }
}

std::vector<std::string> RedisRoomStore::answers(const std::vector<Job>& batch, RedisConnection& redis) {
    std::vector<RedisCommand> commands;
    for (const Job& job : batch) commands.push_back(job.command);
    const bool wait = options_.replicaWait.count() > 0;
    if (wait) commands.push_back(waitCommand(options_.replicaWait));
    // Every key's script is safe to send again (a resend finds its own key
    // there), so a batch the connection had to send twice is fine; the WAIT
    // behind it is sent again with it.
    std::vector<RedisReply> replies;
    try {
        // The store's own connection is shared with its other calls.
        std::unique_lock lock(redisMutex_, std::defer_lock);
        if (&redis == &redis_) lock.lock();
        replies = redis.pipeline(commands);
    } catch (const StoreError& e) {
        return std::vector<std::string>(batch.size(), e.what());
    }
    const std::string notOnAReplica = wait ? unconfirmed(replies.back(), options_.replicaWait) : "";
    std::vector<std::string> out;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const Job& job = batch[i];
        // A key the store refused is refused for that (a lost lease, say);
        // one it took but no replica has is not kept yet.
        if (!notOnAReplica.empty() && !replies[i].isError())
            out.push_back("key " + std::to_string(job.number) + " of room " + job.code + ": " + notOnAReplica);
        else
            out.push_back(settle(job.code, job.number, replies[i]));
    }
    return out;
}

// Waits for the lanes one after another until each has nothing queued and nothing under way, with
// the callbacks finished. Called from a callback it would wait for ever, because that lane counts
// as busy.
void RedisRoomStore::flush() {
    for (auto& lane : lanes_) {
        std::unique_lock lock(lane->mutex);
        lane->idle.wait(lock, [&] { return lane->jobs.empty() && !lane->busy; });
    }
}

void RedisRoomStore::saveSeats(const std::string& code, const std::array<std::string, kSeats>& tokenHashes) {
    checkCode(code);
    RedisCommand cmd = {"HSET", keys::meta(code)};
    std::vector<RedisCommand> commands;
    for (int s = 1; s <= kSeats; ++s) {
        const std::string& h = tokenHashes[static_cast<std::size_t>(s - 1)];
        if (h.empty()) continue;
        if (!isTokenHash(h)) throw StoreError("a token hash is 64 hex digits");
        cmd.push_back("token" + std::to_string(s));
        cmd.push_back(h);
    }
    if (cmd.size() == 2) return;
    std::lock_guard lock(redisMutex_);
    expectInteger(redis_.command(cmd), "keeping the seats of room " + code);
}

void RedisRoomStore::finishRoom(const std::string& code) {
    checkCode(code);
    {
        std::lock_guard lock(redisMutex_);
        expectText(redis_.command({"EVAL", kFinishScript, "5", keys::meta(code), keys::log(code), keys::liveRooms,
                                   keys::publicRooms, keys::owner(code), code,
                                   std::to_string(options_.keepFinished.count()), options_.node}),
                   "finishing room " + code);
    }
    std::lock_guard lock(heldMutex_);
    held_.erase(code);
}

std::vector<LoggedKey> RedisRoomStore::keysAfter(const std::string& code, int after, int count) {
    checkCode(code);
    std::string start = after <= 0 ? "-" : "(" + streamIdOf(after);
    RedisReply r;
    {
        std::lock_guard lock(redisMutex_);
        r = redis_.command({"XRANGE", keys::log(code), start, "+", "COUNT", std::to_string(count)});
    }
    if (r.isError()) expectText(r, "reading the log of room " + code);
    return readLogReply(code, r);
}

std::optional<StoredRoom> RedisRoomStore::loadRoom(const std::string& code) {
    checkCode(code);
    RedisReply meta;
    {
        std::lock_guard lock(redisMutex_);
        meta = redis_.command({"HGETALL", keys::meta(code)});
    }
    if (meta.isError()) expectText(meta, "reading room " + code);
    if (meta.elements.empty()) return std::nullopt;
    StoredRoom room = readMeta(code, meta);
    constexpr int kPage = 1000;
    for (;;) {
        std::vector<LoggedKey> page = keysAfter(code, static_cast<int>(room.record.keys.size()), kPage);
        for (LoggedKey& k : page) {
            const int expected = static_cast<int>(room.record.keys.size()) + 1;
            if (k.number != expected)
                throw StoreError("room " + code + ": its log has key " + std::to_string(k.number) + " where key " +
                                 std::to_string(expected) + " belongs");
            room.record.keys.push_back(std::move(k.key));
            room.seats.push_back(k.seat);
        }
        if (static_cast<int>(page.size()) < kPage) return room;
    }
}

std::vector<std::string> RedisRoomStore::liveRooms() {
    RedisReply r;
    {
        std::lock_guard lock(redisMutex_);
        r = redis_.command({"SMEMBERS", keys::liveRooms});
    }
    if (r.isError()) expectText(r, "listing the rooms");
    std::vector<std::string> out;
    for (const RedisReply& m : r.elements)
        if (m.type == RedisReply::Type::String && validRoomCode(m.text)) out.push_back(m.text);
    return out;
}

bool RedisRoomStore::claimAndCount(const std::string& code, int keys) {
    {
        std::lock_guard lock(redisMutex_);
        if (!directory_.claim(code, options_.lease)) return false;
    }
    setHeld(code, keys);
    return true;
}

std::optional<server::RoomRecord> RedisRoomStore::takeRoom(const std::string& code) {
    if (!validRoomCode(code)) return std::nullopt;
    // Held by another node that is alive: not this node's to serve.
    std::optional<std::string> owner;
    {
        std::lock_guard lock(redisMutex_);
        owner = directory_.owner(code);
    }
    if (owner && *owner != options_.node) return std::nullopt;
    std::optional<StoredRoom> room = loadRoom(code);
    if (!room || room->finished) return std::nullopt;
    if (!claimAndCount(code, static_cast<int>(room->record.keys.size()))) return std::nullopt;
    // The log may have grown between the read and the claim (its last
    // owner's last key): read it again now that nobody else can add to it.
    std::optional<StoredRoom> again = loadRoom(code);
    if (!again) return std::nullopt;
    setHeld(code, static_cast<int>(again->record.keys.size()));
    return std::move(again->record);
}

// Takes every live room that no other node holds. One that cannot be read adds a line to
// `problems` and the rest still load.
std::vector<server::RoomRecord> RedisRoomStore::loadAll(std::vector<std::string>& problems) {
    std::vector<server::RoomRecord> out;
    for (const std::string& code : liveRooms()) {
        try {
            if (std::optional<server::RoomRecord> r = takeRoom(code)) out.push_back(std::move(*r));
        } catch (const StoreError& e) {
            problems.push_back(e.what());
        }
    }
    return out;
}

std::vector<server::RoomRecord> RedisRoomStore::takeOrphans(const std::vector<std::string>& serving,
                                                            std::vector<std::string>& problems) {
    std::vector<std::string> orphans;
    {
        std::lock_guard lock(redisMutex_);
        orphans = directory_.orphans();
    }
    std::vector<server::RoomRecord> out;
    for (const std::string& code : orphans) {
        if (std::find(serving.begin(), serving.end(), code) != serving.end()) continue;
        try {
            if (std::optional<server::RoomRecord> r = takeRoom(code)) out.push_back(std::move(*r));
        } catch (const StoreError& e) {
            problems.push_back(e.what());
        }
    }
    return out;
}

std::vector<std::string> RedisRoomStore::renewLeases() {
    std::vector<RoomDirectory::Held> rooms;
    {
        std::lock_guard lock(heldMutex_);
        for (const auto& [code, keys] : held_) rooms.push_back({code, keys});
    }
    std::vector<std::string> lost;
    {
        std::lock_guard lock(redisMutex_);
        lost = directory_.renew(rooms, options_.lease);
    }
    std::lock_guard lock(heldMutex_);
    for (const std::string& code : lost) held_.erase(code);
    for (const std::string& code : lostByKeys_)
        if (!held_.count(code) && std::find(lost.begin(), lost.end(), code) == lost.end()) lost.push_back(code);
    lostByKeys_.clear();
    return lost;
}

std::vector<std::string> RedisRoomStore::held() const {
    std::lock_guard lock(heldMutex_);
    std::vector<std::string> out;
    for (const auto& entry : held_) out.push_back(entry.first);
    return out;
}

}  // namespace vorx::store
