// The server's registry of rooms: rooms made, found (in memory, brought
// back from the store, or taken over from a shared store), placed clients
// in, let go, and listed.

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include "host/common/replay_file.h"
#include "server/relay.h"
#include "server/server.h"
#include "server/server_log.h"
#include "server/tls/secrets.h"

namespace vorx::server {

namespace net = boost::asio;
using json = nlohmann::json;

namespace {

// A room's entry in the room list, as the front page reads it.
json listingJson(const Room::Listing& l) {
    return {{"room", l.code}, {"names", l.names}, {"freeSeats", l.freeSeats}, {"keys", l.keys}};
}

}  // namespace

RoomSettings Server::roomSettings() {
    RoomSettings s;
    s.metrics = &metrics_;
    s.maxKeys = limits_.keysPerRoom;
    return s;
}

std::shared_ptr<Room> Server::loadRoom(const std::string& code, bool& full) {
    const std::string key = sha256Hex(code);
    std::lock_guard load(loadMutex_);
    {
        std::lock_guard lock(roomsMutex_);
        auto it = rooms_.find(key);
        if (it != rooms_.end()) return it->second;  // loaded meanwhile
        full = rooms_.size() >= limits_.rooms;
        if (full) return nullptr;
    }
    std::optional<RoomRecord> record;
    try {
        record = store_.load(code);
    } catch (const StoreError& e) {
        logLine(std::string("cannot bring a room back: ") + e.what());
        return nullptr;
    }
    if (!record) return nullptr;
    const std::size_t keys = record->keys.size();
    auto room = newRoom(std::move(*record), true);
    {
        std::lock_guard lock(roomsMutex_);
        rooms_[key] = room;
    }
    metrics_.roomLoaded();
    logLine("room " + code + ": brought back with " + std::to_string(keys) + " keys");
    return room;
}

std::shared_ptr<Room> Server::createRoom(const online::ClientMessage& create, const std::string& address, std::string& refusal) {
    {
        std::lock_guard lock(addressMutex_);
        if (!underHourlyLimit(created_, addressGroup(address), limits_.roomsPerAddress, true)) {
            refusal = "too many rooms made from this address: try again later";
            logLine("refused a new room from " + address + ": too many");
            return nullptr;
        }
    }
    makeRoomInMemory();
    RoomRecord record;
    record.seed = create.seed ? *create.seed : static_cast<std::uint32_t>(std::stoul(newSecret(4), nullptr, 16));
    record.listed = create.listed;
    record.created = utcTimestamp();
    std::string key;
    {
        std::lock_guard lock(roomsMutex_);
        if (rooms_.size() >= limits_.rooms) {
            refusal = "the server holds as many rooms as it may at once: try again later";
            logLine("refused a new room from " + address + ": " + std::to_string(rooms_.size()) + " rooms in memory");
            return nullptr;
        }
        // A code no room has, in memory or kept.
        do {
            record.code = newSecret(8);
            key = sha256Hex(record.code);
        } while (rooms_.count(key) || store_.has(record.code));
        rooms_[key] = nullptr;  // reserved while the file is made
    }
    std::shared_ptr<Room> room;
    try {
        std::string code = record.code;
        std::uint32_t seed = record.seed;
        bool listed = record.listed;
        room = newRoom(std::move(record), false);
        logLine("room " + code + ": created (seed " + std::to_string(seed) + (listed ? ", public" : "") + ") from " +
                address);
    } catch (const std::exception& e) {
        logLine(std::string("cannot make a room: ") + e.what());
        refusal = "the server cannot keep a new room";
    }
    std::lock_guard lock(roomsMutex_);
    if (room)
        rooms_[key] = room;
    else
        rooms_.erase(key);
    return room;
}

std::shared_ptr<Room> Server::findRoom(const std::string& code, const std::string& address, std::string& refusal) {
    {
        std::lock_guard lock(addressMutex_);
        std::chrono::seconds wait{};
        if (!refusedJoinsLeft(addressGroup(address), false, wait)) {
            refusal = "too many refused joins from this address: try again in " + std::to_string(wait.count()) +
                      " seconds";
            return nullptr;
        }
    }
    std::shared_ptr<Room> room;
    {
        std::lock_guard lock(roomsMutex_);
        auto it = rooms_.find(sha256Hex(code));
        if (it != rooms_.end()) room = it->second;
    }
    if (!room && store_.loadsOnDemand()) {
        makeRoomInMemory();
        bool full = false;
        room = loadRoom(code, full);
        if (full) {
            // The room is there: asking again later finds it.
            logLine("refused a join from " + address + ": as many rooms in memory as may be");
            refusal = "the server holds as many rooms as it may at once: try again later";
            return nullptr;
        }
    }
    if (!room && nodes_) {
        // Kept in the shared store and held by no live server: this one
        // takes it over now, from its log. A store that fails here (a
        // promotion, a lost connection) is no answer about the room: the
        // failure goes up and the client comes again, never told "no
        // such room" of a room that may well be there.
        if (std::optional<RoomRecord> record = nodes_->take(code)) {
            adopt({std::move(*record)});
            std::lock_guard lock(roomsMutex_);
            auto it = rooms_.find(sha256Hex(code));
            if (it != rooms_.end()) room = it->second;
        }
    }
    if (!room) refusal = "no such room";
    return room;
}

Placement Server::place(const online::ClientMessage& m, const std::shared_ptr<Peer>& peer) {
    // A room let go just as it was found (from memory, or to another
    // server) is found again: loaded, relayed to, or taken over anew. One
    // that keeps slipping away is asked for again by the client.
    for (int tries = 0; tries < 3; ++tries) {
        Placement p = placeOnce(m, peer);
        if (p.refusal != kRoomRetired) return p;
    }
    Placement p;
    p.again = true;
    return p;
}

Placement Server::placeOnce(const online::ClientMessage& m, const std::shared_ptr<Peer>& peer) {
    Placement p;
    const std::string& address = peer->address();
    if (m.type == online::ClientMessage::Type::Create) {
        p.room = createRoom(m, address, p.refusal);
    } else {
        // Served by another live server: the client is relayed there.
        auto servedElsewhere = [&]() -> std::optional<std::string> {
            if (holds(m.room)) return std::nullopt;
            std::optional<std::string> target = relayTarget(m.room);
            if (target && Relay::targetOf(*target)) return target;
            return std::nullopt;
        };
        // Held by a node whose address has lapsed (its store refuses it
        // a moment): not a room that is gone.
        auto unreachable = [&] {
            if (!nodes_ || holds(m.room) || !nodes_->heldElsewhere(m.room)) return false;
            logLine("room " + m.room + ": its node cannot be reached now: a client from " + address + " comes again");
            return true;
        };
        if ((p.relayTo = servedElsewhere())) return p;
        if ((p.again = unreachable())) return p;
        p.room = findRoom(m.room, address, p.refusal);
        // Another server may have taken the room over meanwhile.
        if (!p.room && ((p.relayTo = servedElsewhere()) || (p.again = unreachable()))) {
            p.refusal.clear();
            return p;
        }
        // Only a room that is nowhere counts against the address.
        if (!p.room && p.refusal == "no such room") {
            refusedJoin(address, "room " + sha256Hex(m.room));
            logLine("refused a join from " + address + ": no such room" +
                    (nodes_ ? " (the shared store has no room of that code to serve)" : ""));
        }
    }
    if (!p.room) return p;
    if (std::optional<std::string> why = p.room->join(peer, m, m.type == online::ClientMessage::Type::Create)) {
        if (why->rfind("wrong token", 0) == 0) refusedJoin(address, "token " + sha256Hex(m.room + " " + m.token));
        p.room.reset();
        p.refusal = *why;
    }
    return p;
}

std::string Server::roomListJson() const {
    std::vector<std::shared_ptr<Room>> all;
    {
        std::lock_guard lock(roomsMutex_);
        for (const auto& [key, room] : rooms_)
            if (room) all.push_back(room);
    }
    json list = json::array();
    if (nodes_) {
        // Servers sharing a store list every server's public rooms.
        try {
            for (const std::string& entry : nodes_->publicRooms()) list.push_back(json::parse(entry));
            return json{{"rooms", list}}.dump() + "\n";
        } catch (const std::exception& e) {
            logLine(std::string("cannot list the shared rooms: ") + e.what());
            list = json::array();
        }
    }
    for (const auto& room : all) {
        if (auto l = room->listing())
            list.push_back(listingJson(*l));
    }
    return json{{"rooms", list}}.dump() + "\n";
}

std::size_t Server::roomCount() const {
    std::lock_guard lock(roomsMutex_);
    return rooms_.size();
}

Room::Post Server::roomPost() {
    return [this](std::function<void()> f) { net::post(ioc_, std::move(f)); };
}

std::shared_ptr<Room> Server::newRoom(RoomRecord record, bool restored) {
    const std::string code = record.code;
    auto room = std::make_shared<Room>(std::move(record), store_, restored, roomPost(), roomSettings());
    room->setStoreHooks([this](std::function<void()> f) { storeWork(std::move(f)); },
                        [this, code, which = room.get()] { lost(code, which); });
    return room;
}

void Server::adopt(std::vector<RoomRecord> records) {
    for (RoomRecord& r : records) {
        const std::string code = r.code;
        const std::string key = sha256Hex(code);
        const std::size_t keys = r.keys.size();
        // A room still here with fewer keys than the record just taken is
        // one this server no longer held (its loss not yet acted on): the
        // record replaces it. Every key a room has the store accepted, so a
        // room with as many keys or more (taken a moment ago by another of
        // this server's threads, and played since) is the one to keep.
        auto current = [&]() -> std::optional<std::shared_ptr<Room>> {
            std::lock_guard lock(roomsMutex_);
            auto it = rooms_.find(key);
            if (it == rooms_.end()) return std::shared_ptr<Room>();
            if (!it->second || it->second->keys() >= keys) return std::nullopt;  // being made, or not behind
            return it->second;
        };
        if (!current()) continue;
        auto room = newRoom(std::move(r), true);
        const bool over = room->over();
        std::shared_ptr<Room> stale;
        {
            std::lock_guard lock(roomsMutex_);
            auto it = rooms_.find(key);
            if (it != rooms_.end() && (!it->second || it->second->keys() >= keys)) continue;
            if (it != rooms_.end()) stale = std::move(it->second);
            rooms_[key] = std::move(room);
        }
        logLine("room " + code + ": " + (over ? "its match of " + std::to_string(keys) + " keys is over, to watch"
                                              : "taken over with " + std::to_string(keys) + " keys"));
        if (stale) {
            logLine("room " + code + ": the room served here before was behind the store: its clients connect again");
            stale->evict();
        }
    }
}

void Server::letGo(const std::string& code, const std::string& why, const Room* only) {
    std::shared_ptr<Room> room;
    {
        std::lock_guard lock(roomsMutex_);
        auto it = rooms_.find(sha256Hex(code));
        if (it == rooms_.end() || !it->second || (only && it->second.get() != only)) return;
        room = std::move(it->second);
        rooms_.erase(it);
    }
    logLine("room " + code + ": " + why + ": its clients connect again");
    room->evict();
}

void Server::drop(const std::string& code) {
    letGo(code, "this node no longer holds it (another does, or the store lost it)");
}

void Server::lost(const std::string& code, const Room* which) {
    letGo(code, "the store no longer lets this server add to it", which);
}

bool Server::holds(const std::string& code) const {
    std::lock_guard lock(roomsMutex_);
    auto it = rooms_.find(sha256Hex(code));
    return it != rooms_.end() && it->second;
}

std::vector<std::pair<std::string, std::optional<std::string>>> Server::listings() const {
    std::vector<std::shared_ptr<Room>> all;
    {
        std::lock_guard lock(roomsMutex_);
        for (const auto& [key, room] : rooms_)
            if (room) all.push_back(room);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    for (const auto& room : all) {
        std::optional<std::string> entry;
        if (auto l = room->listing())
            entry = listingJson(*l).dump();
        out.emplace_back(room->code(), std::move(entry));
    }
    return out;
}

}  // namespace vorx::server
