// One room driven by fuzzed sequences of what its connections may do:
// joins (for a seat, with its token or a wrong one, or to watch), keys of
// a few kinds at any count from any connection, take-overs, resyncs,
// chats, connections that leave, and a store that fails for a while or
// answers late (keys then wait in the room, and are judged in turn). A
// watcher that never acts sees every accepted key, and after each step:
//   - the log grows by one key at a time, numbered 1, 2, 3..., each as the
//     store kept it, typed for the seat the game asked;
//   - no key enters from a connection that may not type it (its seat is
//     not the one asked, nor seat 1 for a seat taken over or never taken);
//   - the room's game is the game of its log: the digest of a game played
//     from the log's keys alone, checked with the room, is never out of
//     step, and the seat the room says it asks is that game's.
// A broken rule aborts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/keys.h"
#include "online/messages.h"
#include "server/room.h"
#include "server/room_game.h"
#include "server/server_log.h"
#include "server/store/room_store.h"

using namespace vorx;
using namespace vorx::server;
using online::ClientMessage;
using online::ServerMessage;

namespace vorx::server {
// The server's log, which the room writes to: nowhere here.
void logLine(const std::string&) {}
}  // namespace vorx::server

namespace {

// A store in memory that fails while told to, and answers later while
// told to (so that keys wait in the room meanwhile).
struct MemoryStore : RoomStore {
    std::vector<std::string> keys;
    std::vector<int> seats;
    bool full = false, slow = false;
    struct Pending {
        std::string key;
        int seat;
        std::function<void(const std::string&)> kept;
    };
    std::deque<Pending> pending;
    void create(const RoomRecord&) override {}
    void appendKey(const std::string&, const std::string& key, int seat) override {
        if (full) throw StoreError("the disk is full");
        keys.push_back(key);
        seats.push_back(seat);
    }
    void appendKeyThen(const std::string& code, const std::string& key, int seat,
                       std::function<void(const std::string& error)> kept) override {
        if (!slow) return RoomStore::appendKeyThen(code, key, seat, std::move(kept));
        pending.push_back({key, seat, std::move(kept)});
    }
    // The store answers the oldest key it was given.
    void answer() {
        if (pending.empty()) return;
        Pending p = std::move(pending.front());
        pending.pop_front();
        RoomStore::appendKeyThen("", p.key, p.seat, std::move(p.kept));
    }
    void saveSeats(const std::string&, const std::array<std::string, kSeats>&) override {
        if (full) throw StoreError("the disk is full");
    }
    std::vector<RoomRecord> loadAll(std::vector<std::string>&) override { return {}; }
};

struct FakePeer : Peer {
    std::vector<ServerMessage> got;
    bool closed = false;
    int seat = -1;  // -1: not in the room (yet, or any more)
    void send(std::string message) override {
        online::MessageRead<ServerMessage> m = online::readServerMessage(message);
        if (!m.message) std::abort();  // the room wrote what its clients cannot read
        got.push_back(*m.message);
        if (m.message->type == ServerMessage::Type::Welcome) seat = m.message->seat;
    }
    void closeWith(const std::string&) override {
        closed = true;
        seat = -1;
    }
    const std::string& address() const override { return address_; }
    const std::string& linkBase() const override { return link_; }
    std::string address_ = "203.0.113.9", link_ = "http://127.0.0.1:8080/";
};

const std::vector<std::string>& keyChoices() {
    static const std::vector<std::string> keys = {
        "s", "A", "n", "\r", " ", "y", "1", "\x1b", "\b", extendedKey(scan::Up), extendedKey(scan::Down),
        extendedKey(scan::Left), extendedKey(scan::Right)};
    return keys;
}

struct Bytes {
    const std::uint8_t* at;
    const std::uint8_t* end;
    bool more() const { return at < end; }
    unsigned next() { return at < end ? *at++ : 0u; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, data + size};
    const std::uint32_t seed = in.next() * 7919u + in.next();
    MemoryStore store;
    RoomRecord record;
    record.code = "0123456789abcdef";
    record.seed = seed;
    auto room = std::make_shared<Room>(record, store, false);
    RoomGame shadow(seed);

    constexpr std::size_t kPeers = 5;
    std::vector<std::shared_ptr<FakePeer>> peers;
    for (std::size_t i = 0; i < kPeers; ++i) peers.push_back(std::make_shared<FakePeer>());
    auto watcher = std::make_shared<FakePeer>();
    std::map<int, std::string> tokens;  // seat: token, from the welcomes
    auto learn = [&](FakePeer& p) {
        for (const ServerMessage& m : p.got)
            if (m.type == ServerMessage::Type::Welcome && !m.token.empty()) tokens[m.seat] = m.token;
    };
    ClientMessage join;
    join.type = ClientMessage::Type::Join;
    join.room = record.code;
    if (room->join(peers[0], join, true)) std::abort();
    learn(*peers[0]);
    ClientMessage watch = join;
    watch.watch = true;
    if (room->join(watcher, watch, false)) std::abort();

    std::size_t seenKeys = 0;  // key messages the watcher has checked
    for (int step = 0; step < 200 && in.more(); ++step) {
        // The room as the watcher last saw it, before this step.
        std::optional<ServerMessage> presence;
        for (const ServerMessage& m : watcher->got)
            if (m.type == ServerMessage::Type::Presence) presence = m;
        const std::size_t before = store.keys.size();
        const unsigned op = in.next();
        const std::size_t who = (op >> 4) % kPeers;
        std::shared_ptr<FakePeer>& p = peers[who];
        int typing = -1;  // the seat of the connection that sent a key now
        switch (op % 11) {
        case 0:
        case 1: {
            const unsigned how = in.next();
            ClientMessage m = join;
            if (how % 4 == 1) m.watch = true;
            if (how % 4 >= 2) {
                m.seat = 1 + static_cast<int>((how >> 2) % 4);
                auto t = tokens.find(*m.seat);
                m.token = how % 4 == 3 || t == tokens.end() ? std::string(32, 'f') : t->second;
            }
            if (p->seat >= 0) room->leave(p.get());
            p = std::make_shared<FakePeer>();
            room->join(p, m, false);
            learn(*p);
            // A seat taken back closes the connection that had it.
            for (auto& other : peers)
                if (other != p && other->closed) room->leave(other.get());
            break;
        }
        case 2:
        case 3:
        case 4: {
            const unsigned which = in.next(), off = in.next();
            const std::string& key = keyChoices()[which % keyChoices().size()];
            std::uint64_t at = store.keys.size();
            if (off % 8 == 1) at += 1;
            if (off % 8 == 2 && at > 0) at -= 1;
            if (off % 8 == 3) at = off * 1000003ull;
            typing = p->seat;
            room->key(p.get(), key, at);
            break;
        }
        case 5: room->takeover(p.get(), 1 + static_cast<int>(in.next() % 4)); break;
        case 6: room->resync(p.get()); break;
        case 7:
            room->leave(p.get());
            p = std::make_shared<FakePeer>();
            break;
        case 8:
            store.full = !store.full;
            if (in.next() % 2) room->chat(p.get(), "hello");
            break;
        case 9: store.slow = !store.slow; break;
        default: store.answer(); break;
        }

        // The log grows by one at a time, as kept, and only from a typist.
        if (store.keys.size() > before + 1) std::abort();
        // The sender is known when the key was kept at once; a key kept
        // later (the store answering) is checked for its seat only.
        // A key op from a connection with no seat sends nothing: a key kept
        // then is one that waited in the room (behind a store that was
        // full or slow), and is checked as a late one.
        const bool answered = op % 11 == 10 || ((op % 11 >= 2 && op % 11 <= 4) && typing < 0);
        if (store.keys.size() == before + 1 && !answered) {
            const int asked = shadow.asked();
            if (asked == 0 || store.seats.back() != asked) std::abort();
            int typist = asked;
            if (presence) {
                // The presence lists the match's seats only: a seat it does
                // not list has no player, and seat 1 types for it.
                const online::SeatPresence* s = nullptr;
                for (const online::SeatPresence& e : presence->seats)
                    if (e.seat == asked) s = &e;
                if (!s || !s->taken || s->takenOver) typist = 1;
            }
            if (typing != typist) std::abort();
        }
        if (store.keys.size() == before + 1 && answered && store.seats.back() != shadow.asked()) std::abort();
        std::vector<const ServerMessage*> keys;
        for (const ServerMessage& m : watcher->got)
            if (m.type == ServerMessage::Type::Key) keys.push_back(&m);
        if (keys.size() != store.keys.size()) std::abort();
        for (; seenKeys < keys.size(); ++seenKeys) {
            const ServerMessage& k = *keys[seenKeys];
            if (k.n != seenKeys + 1 || k.key != store.keys[seenKeys] || k.seat != store.seats[seenKeys]) std::abort();
            shadow.play(store.keys[seenKeys]);
        }
        if (room->keys() != store.keys.size()) std::abort();
        // The room's game is the log's.
        if (const auto& c = shadow.lastCheck()) room->check(watcher.get(), c->keys, c->digest);
        for (const ServerMessage& m : watcher->got)
            if (m.type == ServerMessage::Type::Desync) std::abort();
        const ServerMessage* now = nullptr;
        for (const ServerMessage& m : watcher->got)
            if (m.type == ServerMessage::Type::Presence) now = &m;
        if (now && now->asked != shadow.asked()) std::abort();
    }
    return 0;
}
