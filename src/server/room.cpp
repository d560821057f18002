#include "server/room.h"

#include "host/common/cp437.h"
#include "host/common/key_notation.h"
#include "server/secrets.h"

namespace vorx::server {

using json = nlohmann::json;

namespace {

// How many of the server's latest digests a late check may still meet.
constexpr std::size_t kChecksKept = 32;

}  // namespace

Room::Room(RoomRecord record, RoomStore& store, bool restored) : record_(std::move(record)), store_(store) {
    for (int s = 1; s <= kSeats; ++s) seats_[static_cast<std::size_t>(s)].tokenHash = record_.tokenHashes[static_cast<std::size_t>(s - 1)];
    game_ = std::make_unique<RoomGame>(record_.seed);
    if (restored) {
        // The keys are played again to learn whose each was and where the
        // game stands; the file already holds them.
        for (const std::string& k : record_.keys) {
            int asked = game_->asked();
            log_.emplace_back(static_cast<std::int8_t>(asked), k);
            game_->play(k);
            noteCheck();
        }
    } else {
        store_.create(record_);
    }
    record_.keys.clear();
    record_.keys.shrink_to_fit();
}

void Room::event(const std::string& what) const { logLine("room " + record_.code + ": " + what); }

int Room::seatOf(const Peer* peer) const {
    auto it = members_.find(peer);
    return it == members_.end() ? -1 : it->second.first;
}

bool Room::connected(int seat) const { return seats_[static_cast<std::size_t>(seat)].playerId != nullptr; }

int Room::typistOf(int asked) const {
    const Seat& s = seats_[static_cast<std::size_t>(asked)];
    // A seat nobody holds is typed at the creator's keyboard, and so is a
    // gone player's seat once the creator has taken it over.
    if (s.tokenHash.empty() || s.takenOver) return 1;
    return asked;
}

std::string Room::name(int seat) const {
    const Tank& t = game_->game().state.tanks[static_cast<std::size_t>(seat)];
    return cp437ToUtf8(t.name.empty() ? t.defaultName : t.name);
}

std::shared_ptr<Peer> Room::peerOf(const Peer* peer) const {
    auto it = members_.find(peer);
    return it == members_.end() ? nullptr : it->second.second.lock();
}

void Room::broadcast(const std::string& message) const {
    for (const auto& [id, member] : members_)
        if (auto p = member.second.lock()) p->send(message);
}

json Room::presence() const {
    json seats = json::array();
    for (int s = 1; s <= kSeats; ++s) {
        const Seat& seat = seats_[static_cast<std::size_t>(s)];
        seats.push_back({{"seat", s},
                         {"name", name(s)},
                         {"taken", !seat.tokenHash.empty()},
                         {"connected", connected(s)},
                         {"takenOver", seat.takenOver}});
    }
    int watchers = 0;
    for (const auto& [id, member] : members_) watchers += member.first == 0;
    return {{"type", "presence"}, {"asked", game_->asked()}, {"seats", seats}, {"watchers", watchers}};
}

void Room::sendPresence() {
    std::string text = presence().dump();
    if (text == lastPresence_) return;
    lastPresence_ = text;
    broadcast(text);
}

json Room::welcome(const Peer& to, int seat, const std::string& token) const {
    json keys = json::array();
    for (const auto& [s, k] : log_) keys.push_back(json::array({s, writeKeyNotation({k})}));
    json w = {{"type", "welcome"}, {"v", kProtocolVersion}, {"room", record_.code},
              {"link", to.linkBase() + "?room=" + record_.code}, {"seat", seat}};
    if (!token.empty()) w["token"] = token;
    w["seed"] = record_.seed;
    w["keys"] = std::move(keys);
    return w;
}

std::optional<std::string> Room::join(const std::shared_ptr<Peer>& peer, const ClientMessage& join, bool creator) {
    std::lock_guard lock(mutex_);
    int seat = 0;
    std::string token;
    if (creator) {
        seat = 1;
    } else if (!join.watch) {
        if (join.seat) {
            Seat& s = seats_[static_cast<std::size_t>(*join.seat)];
            if (!join.token.empty()) {
                if (s.tokenHash.empty() || !sameSecret(sha256Hex(join.token), s.tokenHash)) {
                    event("refused a rejoin of seat " + std::to_string(*join.seat) + " from " + peer->address() +
                          ": wrong token");
                    return "wrong token for seat " + std::to_string(*join.seat);
                }
            } else if (!s.tokenHash.empty()) {
                return "seat " + std::to_string(*join.seat) + " is taken (join without a seat to watch)";
            }
            seat = *join.seat;
        } else {
            for (int s = 2; s <= kSeats && seat == 0; ++s)
                if (seats_[static_cast<std::size_t>(s)].tokenHash.empty()) seat = s;
        }
    }
    if (seat > 0) {
        Seat& s = seats_[static_cast<std::size_t>(seat)];
        if (s.tokenHash.empty()) {
            token = randomHex(16);
            s.tokenHash = sha256Hex(token);
            std::array<std::string, kSeats> hashes;
            for (int i = 1; i <= kSeats; ++i) hashes[static_cast<std::size_t>(i - 1)] = seats_[static_cast<std::size_t>(i)].tokenHash;
            try {
                store_.saveSeats(record_.code, hashes);
            } catch (const StoreError& e) {
                s.tokenHash.clear();
                event("cannot keep seat " + std::to_string(seat) + ": " + e.what());
                return "the server cannot keep the seat";
            }
        }
        // A rejoin ends a takeover and moves the seat to the new connection.
        if (auto old = s.player.lock(); old && old.get() != peer.get()) {
            members_.erase(old.get());
            old->closeWith("seat " + std::to_string(seat) + " was taken back by another connection");
        }
        s.player = peer;
        s.playerId = peer.get();
        s.takenOver = false;
    }
    members_[peer.get()] = {seat, peer};
    peer->send(welcome(*peer, seat, token).dump());
    lastPresence_.clear();
    sendPresence();
    event((seat ? "seat " + std::to_string(seat) : std::string("a watcher")) + (token.empty() && seat ? " rejoined" : " joined") +
          " from " + peer->address());
    return std::nullopt;
}

void Room::leave(const Peer* peer) {
    std::lock_guard lock(mutex_);
    int seat = seatOf(peer);
    if (seat < 0) return;
    members_.erase(peer);
    if (seat > 0) {
        Seat& s = seats_[static_cast<std::size_t>(seat)];
        if (s.playerId == peer) {
            s.playerId = nullptr;
            s.player.reset();
        }
    }
    event((seat ? "seat " + std::to_string(seat) : std::string("a watcher")) + " left");
    sendPresence();
}

void Room::refuse(const Peer* peer, int seat, std::uint64_t at, const std::string& reason) {
    event("refused a key from seat " + std::to_string(seat) + " pressed at key " + std::to_string(at) + ": " + reason);
    if (auto p = peerOf(peer))
        p->send(json{{"type", "refused"}, {"at", at}, {"seat", seat}, {"reason", reason}}.dump());
}

void Room::noteCheck() {
    const auto& c = game_->lastCheck();
    if (!c || (!checks_.empty() && checks_.back().keys == c->keys)) return;
    checks_.push_back(*c);
    if (checks_.size() > kChecksKept) checks_.pop_front();
}

void Room::key(const Peer* peer, const std::string& key, std::uint64_t at) {
    std::lock_guard lock(mutex_);
    int seat = seatOf(peer);
    if (seat < 0) return;
    if (seat == 0) return refuse(peer, seat, at, "a watcher cannot type");
    int asked = game_->asked();
    if (asked == 0) return refuse(peer, seat, at, "the game has ended");
    int typist = typistOf(asked);
    if (seat != typist)
        return refuse(peer, seat, at, "the game waits for seat " + std::to_string(asked) + "'s key" +
                                          (typist != asked ? " (typed by seat 1)" : ""));
    std::uint64_t n = log_.size();
    if (at != n)
        return refuse(peer, seat, at, "the key was pressed at key " + std::to_string(at) + ", the game is at key " +
                                          std::to_string(n));
    try {
        store_.appendKey(record_.code, key, asked);
    } catch (const StoreError& e) {
        event(std::string("cannot keep a key: ") + e.what());
        return refuse(peer, seat, at, "the server cannot keep the key");
    }
    log_.emplace_back(static_cast<std::int8_t>(asked), key);
    broadcast(json{{"type", "key"}, {"n", n + 1}, {"seat", asked}, {"key", writeKeyNotation({key})}}.dump());
    game_->play(key);
    noteCheck();
    sendPresence();
    if (game_->ended()) event("the game ended after key " + std::to_string(n + 1));
}

void Room::check(const Peer* peer, std::uint64_t n, const std::string& digest) {
    std::lock_guard lock(mutex_);
    int seat = seatOf(peer);
    if (seat < 0) return;
    for (const RoomGame::Check& c : checks_) {
        if (c.keys != n) continue;
        if (c.digest == digest) return;
        event((seat ? "seat " + std::to_string(seat) : std::string("a watcher")) + " is out of step at key " +
              std::to_string(n));
        if (auto p = peerOf(peer)) {
            p->send(json{{"type", "desync"}, {"n", n}}.dump());
            p->send(welcome(*p, seat, "").dump());
        }
        return;
    }
}

void Room::chat(const Peer* peer, const std::string& text) {
    std::lock_guard lock(mutex_);
    int seat = seatOf(peer);
    if (seat < 0) return;
    broadcast(json{{"type", "chat"}, {"seat", seat}, {"name", seat ? name(seat) : std::string("watcher")}, {"text", text}}.dump());
}

void Room::takeover(const Peer* peer, int seat) {
    std::lock_guard lock(mutex_);
    auto p = peerOf(peer);
    if (!p) return;
    auto refusal = [&](const std::string& why) { p->send(json{{"type", "error"}, {"reason", why}}.dump()); };
    if (seatOf(peer) != 1) return refusal("only the room's creator may take a seat over");
    Seat& s = seats_[static_cast<std::size_t>(seat)];
    if (s.tokenHash.empty()) return refusal("seat " + std::to_string(seat) + " is free: its keys are yours already");
    if (connected(seat)) return refusal("seat " + std::to_string(seat) + "'s player is still connected");
    s.takenOver = true;
    event("seat 1 took seat " + std::to_string(seat) + " over");
    sendPresence();
}

void Room::resync(const Peer* peer) {
    std::lock_guard lock(mutex_);
    if (auto p = peerOf(peer)) p->send(welcome(*p, seatOf(peer), "").dump());
}

std::optional<Room::Listing> Room::listing() const {
    std::lock_guard lock(mutex_);
    if (!record_.listed || game_->ended()) return std::nullopt;
    Listing l;
    l.code = record_.code;
    for (int s = 1; s <= kSeats; ++s) {
        if (seats_[static_cast<std::size_t>(s)].tokenHash.empty())
            ++l.freeSeats;
        else
            l.names.push_back(name(s));
    }
    l.keys = log_.size();
    if (l.freeSeats == 0) return std::nullopt;
    return l;
}

void Room::evict() {
    std::vector<std::shared_ptr<Peer>> all;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, member] : members_)
            if (auto p = member.second.lock()) all.push_back(std::move(p));
        members_.clear();
    }
    for (const auto& p : all) {
        p->send(json{{"type", "restarting"}}.dump());
        p->closeWith("the room is served elsewhere now: connect again");
    }
}

std::size_t Room::members() const {
    std::lock_guard lock(mutex_);
    return members_.size();
}

std::uint64_t Room::keys() const {
    std::lock_guard lock(mutex_);
    return log_.size();
}

}  // namespace vorx::server
