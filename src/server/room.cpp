#include "server/room.h"

#include <nlohmann/json.hpp>

#include "host/common/cp437.h"
#include "host/common/key_notation.h"
#include "server/server_log.h"

namespace vorx::server {

using online::ServerMessage;

namespace {

// How many of the server's latest digests a late check may still meet.
constexpr std::size_t kChecksKept = 32;
// Keys that may wait while one is being kept. The game asks for one key at
// a time and a client sends its next only once the last came back, so more
// than a few is a client that does not wait.
constexpr std::size_t kOffersWaiting = 16;

const std::string kFailedRoom = "this room's game failed on the server: the room is closed";

// What a welcome holds besides its keys (the type, room, link, seat,
// token and seed), with room to spare.
constexpr std::size_t kWelcomeHead = 2048;

// One key as a welcome lists it: [seat,"key"], as the protocol's writer
// gives it.
std::string welcomeEntry(int seat, const std::string& key) {
    std::string notation;
    try {
        notation = writeKeyNotation({key});
    } catch (const std::exception&) {
    }
    return nlohmann::json::array({seat, notation}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Seat 0 stands for a watcher; callers rule out the -1 of seatOf first.
std::string seatName(int seat) { return seat ? "seat " + std::to_string(seat) : std::string("a watcher"); }

std::string errorFrame(const std::string& reason) {
    ServerMessage m;
    m.type = ServerMessage::Type::Error;
    m.reason = reason;
    return online::writeServerMessage(m);
}

}  // namespace

Room::Room(RoomRecord record, RoomStore& store, bool restored, Post post, RoomSettings settings)
    : record_(std::move(record)), store_(store), post_(std::move(post)), settings_(settings) {
    for (int s = 1; s <= kSeats; ++s) {
        const std::string& hash = record_.tokenHashes[static_cast<std::size_t>(s - 1)];
        if (!hash.empty()) referee_.restoreSeat(s, hash);
    }
    game_ = std::make_unique<RoomGame>(record_.seed);
    if (restored) {
        // The keys are played again to learn whose each was and where the
        // game stands; the file holds them already.
        for (const std::string& k : record_.keys) {
            appendToLog(game_->asked(), k);
            game_->play(k);
            noteCheck();
        }
    } else {
        store_.create(record_);
    }
    record_.keys.clear();
    record_.keys.shrink_to_fit();
    if (!game_->failure().empty()) event("its game failed: " + game_->failure() + "; the room is closed");
    if (restored && game_->ended()) {
        gameEnded();
        finish();
    }
}

void Room::gameEnded() {
    // A finished room is only watched: its game (the fiber's stack, the
    // screen) goes at once, the names it showed are kept for the presence.
    for (int s = 1; s <= kSeats; ++s) endNames_[static_cast<std::size_t>(s)] = name(s);
    ended_ = true;
    game_.reset();
    logText_.shrink_to_fit();
}

void Room::appendToLog(int seat, const std::string& key) {
    if (logKeys_ > 0) logText_ += ',';
    logText_ += welcomeEntry(seat, key);
    ++logKeys_;
}

void Room::closeFailed() {
    event("its game failed after key " + std::to_string(logKeys_) + ": " + game_->failure() + "; the room is closed");
    for (const auto& [id, member] : members_)
        if (auto p = member.peer.lock()) p->closeWith(kFailedRoom);
    members_.clear();
    holders_ = {};
}

// A failure is only logged; the room goes on serving its members.
void Room::finish() {
    try {
        store_.finish(record_.code);
    } catch (const StoreError& e) {
        event(std::string("cannot mark the room finished: ") + e.what());
    }
}

void Peer::reconnect() {
    ServerMessage m;
    m.type = ServerMessage::Type::Restarting;
    send(online::writeServerMessage(m));
    closeWith("connect again");
}

void Room::setStoreHooks(Post storePost, std::function<void()> lost) {
    std::lock_guard lock(mutex_);
    storePost_ = std::move(storePost);
    lost_ = std::move(lost);
}

void Room::finishLater() {
    std::shared_ptr<Room> self = weak_from_this().lock();
    if (!storePost_ || !self) return finish();
    storePost_([self] { self->finish(); });
}

void Room::event(const std::string& what) const { logLine("room " + record_.code + ": " + what); }

// -1 for a peer that is not a member, 0 for a watcher, otherwise the seat.
int Room::seatOf(const Peer* peer) const {
    auto it = members_.find(peer);
    return it == members_.end() ? -1 : it->second.seat;
}

std::string Room::name(int seat) const {
    if (!game_) return endNames_[static_cast<std::size_t>(seat)];
    const Tank& t = game_->game().state.tanks[static_cast<std::size_t>(seat)];
    return cp437ToUtf8(t.name.empty() ? t.defaultName : t.name);
}

std::shared_ptr<Peer> Room::peerOf(const Peer* peer) const {
    auto it = members_.find(peer);
    return it == members_.end() ? nullptr : it->second.peer.lock();
}

// Members are held weakly, so a connection that is already gone is passed over; its entry stays
// until it is erased.
void Room::broadcast(const std::string& frame) const {
    for (const auto& [id, member] : members_)
        if (auto p = member.peer.lock()) p->send(frame);
}

ServerMessage Room::presence() const {
    ServerMessage m;
    m.type = ServerMessage::Type::Presence;
    m.asked = game_ ? game_->asked() : 0;
    for (int s = 1; s <= kSeats; ++s)
        m.seats.push_back({s, name(s), referee_.taken(s), referee_.connected(s), referee_.takenOver(s)});
    for (const auto& [id, member] : members_) m.watchers += member.seat == 0;
    return m;
}

// Sends only what differs from the last presence, so callers may call it after any change.
void Room::sendPresence() {
    std::string frame = online::writeServerMessage(presence());
    if (frame == lastPresence_) return;
    lastPresence_ = frame;
    broadcast(frame);
}

std::optional<std::string> Room::welcome(const Peer& to, int seat, const std::string& token) const {
    if (logText_.size() + kWelcomeHead > settings_.maxWelcomeBytes) return std::nullopt;
    ServerMessage m;
    m.type = ServerMessage::Type::Welcome;
    m.version = to.protocolVersion();
    m.room = record_.code;
    m.link = to.linkBase() + "?room=" + record_.code;
    m.seat = seat;
    m.token = token;
    m.seed = record_.seed;
    // The log is kept as the text the welcome lists it in, and set into
    // the rest of the message: a resync copies one string, and no tree
    // of every key is built for it.
    std::string head = online::writeServerMessage(m);
    const std::string empty = "\"keys\":[]";
    const std::size_t at = head.find(empty);
    if (at == std::string::npos) return std::nullopt;
    std::string text;
    text.reserve(head.size() + logText_.size());
    text.append(head, 0, at + empty.size() - 1).append(logText_).append(head, at + empty.size() - 1);
    return text;
}

bool Room::sendWelcome(const std::shared_ptr<Peer>& to, int seat, const std::string& token) const {
    std::optional<std::string> w = welcome(*to, seat, token);
    if (!w) {
        event("its log of " + std::to_string(logKeys_) + " keys is longer than a welcome may be");
        to->closeWith("this room's log is longer than a client may read");
        return false;
    }
    to->send(std::move(*w));
    return true;
}

std::array<std::string, kSeats> Room::seatHashes() const {
    std::array<std::string, kSeats> hashes;
    for (int s = 1; s <= kSeats; ++s) hashes[static_cast<std::size_t>(s - 1)] = referee_.tokenHash(s);
    return hashes;
}

std::optional<std::string> Room::join(const std::shared_ptr<Peer>& peer, const online::ClientMessage& join,
                                      bool creator) {
    Referee::Joined j;
    std::optional<std::array<std::string, kSeats>> hashes;
    {
        std::lock_guard lock(mutex_);
        if (retired_) return std::string(kRoomRetired);
        if (game_ && !game_->failure().empty()) return kFailedRoom;
        if (logText_.size() + kWelcomeHead > settings_.maxWelcomeBytes) {
            event("refused a join from " + peer->address() + ": its log is longer than a welcome may be");
            return std::string("this room's log is longer than a client may read");
        }
        // A seat is given only where the match has a player: a joiner with
        // no seat in mind watches once those are taken. Before the names are
        // typed the creator may still add players, so a seat asked for by
        // number is kept for its player until then. A match that has ended
        // is watched (a seat's holder still takes it back with its token).
        int players = 1, open = 1;
        if (game_) {
            const GameState& state = game_->game().state;
            players = state.settings.humanCount;
            open = state.tanks[1].name.empty() ? online::kSeats : players;
        }
        j = creator ? referee_.create() : referee_.join(join.seat, join.watch, join.token, players, open);
        if (!j.refusal.empty()) {
            event("refused a join from " + peer->address() + ": " + j.refusal);
            return j.refusal;
        }
        if (!j.token.empty()) hashes = seatHashes();
    }
    // The seat is the peer's from here on; the room's keys go on while its
    // token is kept. A token's hash, once set, never changes, so saves
    // that overtake each other keep every seat's.
    if (hashes) {
        try {
            store_.saveSeats(record_.code, *hashes);
        } catch (const StoreError& e) {
            event(std::string("cannot keep a seat: ") + e.what());
        }
    }
    std::lock_guard lock(mutex_);
    if (j.seat > 0) {
        // A rejoin moves the seat to the new connection.
        const Peer* old = holders_[static_cast<std::size_t>(j.seat)];
        if (old && old != peer.get()) {
            if (auto p = peerOf(old)) p->closeWith(seatName(j.seat) + " was taken back by another connection");
            members_.erase(old);
        }
        holders_[static_cast<std::size_t>(j.seat)] = peer.get();
        referee_.setConnected(j.seat, true);
    }
    members_[peer.get()] = {j.seat, peer};
    sendWelcome(peer, j.seat, j.token);
    lastPresence_.clear();
    sendPresence();
    event(seatName(j.seat) + (j.seat && j.token.empty() ? " rejoined" : " joined") + " from " + peer->address());
    return std::nullopt;
}

void Room::leave(const Peer* peer) {
    std::lock_guard lock(mutex_);
    int seat = seatOf(peer);
    if (seat < 0) return;
    members_.erase(peer);
    if (members_.empty()) emptySince_ = std::chrono::steady_clock::now();
    if (seat > 0 && holders_[static_cast<std::size_t>(seat)] == peer) {
        holders_[static_cast<std::size_t>(seat)] = nullptr;
        referee_.setConnected(seat, false);
    }
    event(seatName(seat) + " left");
    sendPresence();
}

void Room::refuse(const Peer* peer, int seat, std::uint64_t at, const std::string& reason,
                  ServerMetrics::Refusal why) {
    if (settings_.metrics) settings_.metrics->keyRefused(why);
    event("refused a key from " + seatName(seat) + " sent at key " + std::to_string(at) + ": " + reason);
    if (auto p = peerOf(peer)) {
        ServerMessage m;
        m.type = ServerMessage::Type::Refused;
        m.at = at;
        m.seat = seat;
        m.reason = reason;
        p->send(online::writeServerMessage(m));
    }
}

void Room::noteCheck() {
    if (!game_) return;
    const auto& c = game_->lastCheck();
    if (!c || (!checks_.empty() && checks_.back().keys == c->keys)) return;
    checks_.push_back(*c);
    if (checks_.size() > kChecksKept) checks_.pop_front();
}

bool Room::key(const Peer* peer, const std::string& key, std::uint64_t at) {
    std::optional<AcceptedKey> k;
    {
        std::lock_guard lock(mutex_);
        Offer offer{peerOf(peer), key, at};
        if (offer.peer.expired()) return false;
        if (writing_) {
            if (offered_.size() >= kOffersWaiting) {
                refuse(peer, seatOf(peer), at, "too many keys at once: wait for each to come back",
                       ServerMetrics::Refusal::TooMany);
                return false;
            }
            offered_.push_back(std::move(offer));
            return true;
        }
        k = judge(offer);
        if (!k) return false;
    }
    writeKey(std::move(*k));
    return true;
}

std::optional<Room::AcceptedKey> Room::judge(const Offer& offer) {
    std::shared_ptr<Peer> p = offer.peer.lock();
    if (!p) return std::nullopt;
    const int seat = seatOf(p.get());
    if (seat < 0) return std::nullopt;
    const int asked = game_ ? game_->asked() : 0;
    std::string why = referee_.keyRefusal(seat, asked, offer.at, logKeys_);
    if (!why.empty()) {
        refuse(p.get(), seat, offer.at, why, ServerMetrics::Refusal::Rules);
        return std::nullopt;
    }
    // Bounded, so that its welcome (and its file) stay within what every
    // reader takes.
    if (logKeys_ >= settings_.maxKeys ||
        logText_.size() + welcomeEntry(asked, offer.key).size() + 1 + kWelcomeHead > settings_.maxWelcomeBytes) {
        refuse(p.get(), seat, offer.at,
               "the room holds as many keys as a room may (" + std::to_string(settings_.maxKeys) + ")",
               ServerMetrics::Refusal::RoomFull);
        return std::nullopt;
    }
    writing_ = true;
    return AcceptedKey{offer, seat, asked};
}

void Room::writeKey(AcceptedKey k) {
    const std::string key = k.offer.key;
    const int asked = k.asked;
    std::weak_ptr<Room> self = weak_from_this();
    const auto askedAt = std::chrono::steady_clock::now();
    if (self.expired()) {
        // Not held by a shared_ptr (a room of its own, as in tests): it
        // outlives its store's answers.
        return store_.appendKeyThen(record_.code, key, asked, [this, askedAt, k = std::move(k)](const std::string& error) {
            timeWrite(askedAt);
            keyWritten(k, error);
        });
    }
    store_.appendKeyThen(record_.code, key, asked, [self, askedAt, k = std::move(k)](const std::string& error) {
        std::shared_ptr<Room> room = self.lock();
        if (!room) return;  // let go meanwhile: whoever serves it next reads the key from the store
        // Counted only for a room still held, whose server (and so its
        // counts) is still there.
        room->timeWrite(askedAt);
        if (!room->post_) return room->keyWritten(k, error);
        room->post_([room, k, error] { room->keyWritten(k, error); });
    });
}

void Room::timeWrite(std::chrono::steady_clock::time_point askedAt) const {
    if (settings_.metrics)
        settings_.metrics->storeWrite(std::chrono::duration<double>(std::chrono::steady_clock::now() - askedAt).count());
}

void Room::keyWritten(const AcceptedKey& k, const std::string& error) {
    std::optional<AcceptedKey> next;
    bool ended = false, lost = false;
    std::shared_ptr<Peer> again;
    std::function<void()> letGo;
    {
        std::lock_guard lock(mutex_);
        writing_ = false;
        std::shared_ptr<Peer> sender = k.offer.peer.lock();
        if (!error.empty()) {
            event("cannot keep a key: " + error);
            if (!store_.holds(record_.code)) {
                // Another server holds the room now (or the store lost
                // it): nothing more is kept here, and everyone goes.
                lost = true;
                offered_.clear();
                letGo = lost_;
            } else {
                // Not the player's fault: the client keeps the key and
                // sends it again once it is back.
                again = std::move(sender);
                if (settings_.metrics) settings_.metrics->keyRefused(ServerMetrics::Refusal::Store);
            }
        } else {
            appendToLog(k.asked, k.offer.key);
            if (settings_.metrics) settings_.metrics->keyAccepted();
            ServerMessage m;
            m.type = ServerMessage::Type::Key;
            m.n = logKeys_;
            m.seat = k.asked;
            m.key = k.offer.key;
            broadcast(online::writeServerMessage(m));
            game_->play(k.offer.key);
            noteCheck();
            sendPresence();
            if (!game_->failure().empty()) {
                closeFailed();
            } else if (game_->ended()) {
                event("the game ended after key " + std::to_string(logKeys_));
                gameEnded();
                ended = true;
            }
        }
        while (!next && !offered_.empty()) {
            Offer o = std::move(offered_.front());
            offered_.pop_front();
            next = judge(o);
        }
    }
    if (lost) {
        evict();
        if (letGo) letGo();
        return;
    }
    if (again) again->reconnect();
    if (ended) finishLater();
    if (next) writeKey(std::move(*next));
}

void Room::check(const Peer* peer, std::uint64_t n, const std::string& digest) {
    std::lock_guard lock(mutex_);
    int seat = seatOf(peer);
    if (seat < 0) return;
    for (const RoomGame::Check& c : checks_) {
        if (c.keys != n) continue;
        if (c.digest == digest) return;
        event(seatName(seat) + " is out of step at key " + std::to_string(n));
        if (settings_.metrics) settings_.metrics->desync();
        if (auto p = peerOf(peer)) {
            ServerMessage m;
            m.type = ServerMessage::Type::Desync;
            m.n = n;
            p->send(online::writeServerMessage(m));
            sendWelcome(p, seat, "");
        }
        return;
    }
}

void Room::chat(const Peer* peer, const std::string& text) {
    std::lock_guard lock(mutex_);
    int seat = seatOf(peer);
    if (seat < 0) return;
    ServerMessage m;
    m.type = ServerMessage::Type::Chat;
    m.seat = seat;
    m.name = seat ? name(seat) : std::string("watcher");
    m.text = text;
    broadcast(online::writeServerMessage(m));
}

void Room::takeover(const Peer* peer, int seat) {
    std::lock_guard lock(mutex_);
    auto p = peerOf(peer);
    if (!p) return;
    // The referee is given the asker's seat and decides; an empty answer means that the takeover
    // is done.
    std::string why = referee_.takeover(seatOf(peer), seat);
    if (!why.empty()) return p->send(errorFrame(why));
    event("seat 1 took seat " + std::to_string(seat) + " over");
    sendPresence();
}

void Room::resync(const Peer* peer) {
    std::lock_guard lock(mutex_);
    if (auto p = peerOf(peer)) sendWelcome(p, seatOf(peer), "");
}

std::optional<Room::Listing> Room::listing() const {
    std::lock_guard lock(mutex_);
    if (!record_.listed || ended_) return std::nullopt;
    Listing l;
    l.code = record_.code;
    for (int s = 1; s <= kSeats; ++s) {
        if (!referee_.taken(s))
            ++l.freeSeats;
        else
            l.names.push_back(name(s));
    }
    l.keys = logKeys_;
    if (l.freeSeats == 0) return std::nullopt;
    return l;
}

void Room::evict() {
    std::vector<std::shared_ptr<Peer>> all;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, member] : members_)
            if (auto p = member.peer.lock()) all.push_back(std::move(p));
        members_.clear();
        emptySince_ = std::chrono::steady_clock::now();
        retired_ = true;
    }
    for (const auto& p : all) p->reconnect();
}

std::uint64_t Room::keys() const {
    std::lock_guard lock(mutex_);
    return logKeys_;
}

bool Room::over() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool Room::retireIfIdle(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration grace) {
    std::lock_guard lock(mutex_);
    if (retired_ || !members_.empty() || writing_ || !offered_.empty()) return false;
    if (!ended_ && now - emptySince_ < grace) return false;
    retired_ = true;
    return true;
}

}  // namespace vorx::server
