// A room as its members see it, with stand-in connections and a store in
// memory: who may type at each wait, what everyone is sent, seats and
// tokens, watchers, takeovers, checks, and a room brought back from its
// keys standing where it stood.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_peer.h"
#include "server/room.h"
#include "server/tls/secrets.h"

namespace vorx::server {
namespace {

using json = nlohmann::json;

class MemoryStore : public RoomStore {
public:
    void create(const RoomRecord& room) override { rooms[room.code] = room; }
    void appendKey(const std::string& code, const std::string& key, int /*seat*/) override {
        if (failAppends) throw StoreError("disk full");
        rooms.at(code).keys.push_back(key);
    }
    void saveSeats(const std::string& code, const std::array<std::string, kSeats>& hashes) override {
        rooms.at(code).tokenHashes = hashes;
    }
    std::vector<RoomRecord> loadAll(std::vector<std::string>&) override {
        std::vector<RoomRecord> all;
        for (auto& [code, r] : rooms) all.push_back(r);
        return all;
    }
    bool holds(const std::string& /*code*/) override { return held; }
    std::map<std::string, RoomRecord> rooms;
    bool failAppends = false;
    bool held = true;  // false: another server holds the room now
};

// A store whose answers come later, when the test gives them, as a store
// across the network answers on a thread of its own.
class LaterStore : public MemoryStore {
public:
    void appendKeyThen(const std::string& code, const std::string& key, int seat,
                       std::function<void(const std::string& error)> kept) override {
        waiting.push_back({code, key, seat, std::move(kept)});
    }
    // Answers the oldest key: kept, or not with `error`.
    void answer(const std::string& error = "") {
        Waiting w = std::move(waiting.front());
        waiting.erase(waiting.begin());
        if (error.empty()) appendKey(w.code, w.key, w.seat);
        w.kept(error);
    }
    struct Waiting {
        std::string code, key;
        int seat;
        std::function<void(const std::string&)> kept;
    };
    std::vector<Waiting> waiting;
};

online::ClientMessage joinMessage(std::optional<int> seat = std::nullopt, std::string token = "", bool watch = false) {
    online::ClientMessage m;
    m.type = online::ClientMessage::Type::Join;
    m.seat = seat;
    m.token = std::move(token);
    m.watch = watch;
    return m;
}

RoomRecord newRoom(std::uint32_t seed = 42) {
    RoomRecord r;
    r.code = "00112233aabbccdd";
    r.seed = seed;
    return r;
}

struct Table {
    MemoryStore store;
    std::unique_ptr<Room> room = std::make_unique<Room>(newRoom(), store, false);
    std::shared_ptr<FakePeer> creator = std::make_shared<FakePeer>(), second = std::make_shared<FakePeer>(),
                              watcher = std::make_shared<FakePeer>();
    Table() {
        EXPECT_FALSE(room->join(creator, joinMessage(), true));
        EXPECT_FALSE(room->join(second, joinMessage(), false));
        EXPECT_FALSE(room->join(watcher, joinMessage(std::nullopt, "", true), false));
    }
    int asked() const { return creator->of("presence").back()["asked"]; }
};

TEST(Room, SeatsAndWelcomes) {
    Table t;
    json w1 = t.creator->of("welcome").at(0), w2 = t.second->of("welcome").at(0), ww = t.watcher->of("welcome").at(0);
    EXPECT_EQ(w1["seat"], 1);
    EXPECT_EQ(w2["seat"], 2);
    EXPECT_EQ(ww["seat"], 0);
    EXPECT_EQ(w1["link"], "http://127.0.0.1:9/?room=00112233aabbccdd");
    EXPECT_EQ(w1["seed"], 42);
    EXPECT_EQ(w1["token"].get<std::string>().size(), 32u);
    EXPECT_NE(w1["token"], w2["token"]);
    EXPECT_FALSE(ww.contains("token"));
    // The store keeps the hashes, never the tokens.
    const RoomRecord& kept = t.store.rooms.at("00112233aabbccdd");
    EXPECT_EQ(kept.tokenHashes[0].size(), 64u);
    EXPECT_EQ(kept.tokenHashes[0], sha256Hex(w1["token"].get<std::string>()));
    EXPECT_TRUE(kept.tokenHashes[2].empty());

    json p = t.watcher->of("presence").back();
    EXPECT_EQ(p["asked"], 1);
    EXPECT_EQ(p["watchers"], 1);
    EXPECT_EQ(p["seats"][0]["taken"], true);
    EXPECT_EQ(p["seats"][1]["connected"], true);
    EXPECT_EQ(p["seats"][2]["taken"], false);

    // Seat 2 is held: asking for it without its token is refused; with a
    // wrong token too; with the right one the seat moves to the new
    // connection and the old one is closed.
    auto other = std::make_shared<FakePeer>();
    EXPECT_NE(t.room->join(other, joinMessage(2), false)->find("taken"), std::string::npos);
    EXPECT_NE(t.room->join(other, joinMessage(2, std::string(32, '0')), false)->find("wrong token"), std::string::npos);
    EXPECT_TRUE(other->sent.empty());
    EXPECT_FALSE(t.room->join(other, joinMessage(2, w2["token"]), false));
    EXPECT_EQ(other->of("welcome").at(0)["seat"], 2);
    EXPECT_FALSE(other->of("welcome").at(0).contains("token"));
    EXPECT_NE(t.second->closedWith.find("taken back"), std::string::npos);
    // A token is for its own seat only.
    auto thief = std::make_shared<FakePeer>();
    EXPECT_TRUE(t.room->join(thief, joinMessage(3, w2["token"]), false));
    // The match has two players (the game's own count at its start): a
    // joiner with no seat in mind watches. Seat 3 asked for by number is
    // given while the creator may still add players, until the names are
    // typed; then a seat past the players is refused, saying what can be done.
    auto third = std::make_shared<FakePeer>(), fourth = std::make_shared<FakePeer>(), late = std::make_shared<FakePeer>();
    EXPECT_FALSE(t.room->join(third, joinMessage(), false));
    EXPECT_FALSE(t.room->join(fourth, joinMessage(3), false));
    EXPECT_EQ(third->of("welcome").at(0)["seat"], 0);
    EXPECT_EQ(fourth->of("welcome").at(0)["seat"], 3);
    for (const char* k : {"s", "A", "\r"}) t.room->key(t.creator.get(), k, t.room->keys());
    auto refused = t.room->join(late, joinMessage(4), false);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("seat 4 has no player in this match: you can watch"), std::string::npos) << *refused;
    EXPECT_FALSE(t.room->join(late, joinMessage(), false));
    EXPECT_EQ(late->of("welcome").at(0)["seat"], 0);
}

TEST(Room, OnlyTheAskedSeatTypesAndEveryoneGetsTheNumberedKey) {
    Table t;
    // The title waits for seat 1.
    struct Case {
        std::shared_ptr<FakePeer> Table::*who;
        std::uint64_t at;
        const char* says;
    };
    const Case refused[] = {
        {&Table::second, 0, "waits for seat 1"},
        {&Table::watcher, 0, "spectator"},
        {&Table::creator, 1, "sent at key 1"},
    };
    for (const Case& c : refused) {
        FakePeer& p = *(t.*c.who);
        t.room->key(&p, "s", c.at);
        ASSERT_FALSE(p.of("refused").empty());
        json r = p.of("refused").back();
        EXPECT_EQ(r["at"], c.at);
        EXPECT_NE(r["reason"].get<std::string>().find(c.says), std::string::npos) << r.dump();
    }
    EXPECT_EQ(t.room->keys(), 0u);
    EXPECT_TRUE(t.store.rooms.begin()->second.keys.empty());
    for (auto* p : {t.creator.get(), t.second.get(), t.watcher.get()}) EXPECT_TRUE(p->of("key").empty());

    t.room->key(t.creator.get(), "s", 0);
    for (auto* p : {t.creator.get(), t.second.get(), t.watcher.get()}) {
        ASSERT_EQ(p->of("key").size(), 1u);
        EXPECT_EQ(p->of("key")[0], (json{{"type", "key"}, {"n", 1}, {"seat", 1}, {"key", "s"}}));
    }
    EXPECT_EQ(t.store.rooms.begin()->second.keys, std::vector<std::string>{"s"});
    // Registration: seat 1 types its name, then seat 2 its own.
    EXPECT_EQ(t.asked(), 1);
    for (const char* k : {"A", "n", "n", "\r"}) t.room->key(t.creator.get(), k, t.room->keys());
    EXPECT_EQ(t.asked(), 2);
    t.room->key(t.creator.get(), "x", t.room->keys());
    EXPECT_NE(t.creator->of("refused").back()["reason"].get<std::string>().find("waits for seat 2"), std::string::npos);
    for (const char* k : {"B", "o", "\r"}) t.room->key(t.second.get(), k, t.room->keys());
    EXPECT_EQ(t.room->keys(), 8u);
    json p = t.watcher->of("presence").back();
    EXPECT_EQ(p["seats"][0]["name"], "Ann");
    EXPECT_EQ(p["seats"][1]["name"], "Bo");
    const auto& keys = t.watcher->of("key");
    ASSERT_EQ(keys.size(), 8u);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i]["n"], i + 1);
    EXPECT_EQ(keys[7]["seat"], 2);

    // A key the store cannot keep never enters the match, and is not the
    // player's fault: its sender is told to connect again (and sends it
    // again then), never that the key was refused.
    t.store.failAppends = true;
    int asked = t.asked();
    auto& typist = asked == 1 ? t.creator : t.second;
    const std::size_t refusals = typist->of("refused").size();
    t.room->key(typist.get(), "\r", 8);
    EXPECT_EQ(typist->of("refused").size(), refusals);
    EXPECT_EQ(typist->of("restarting").size(), 1u);
    EXPECT_EQ(typist->closedWith, "connect again");
    EXPECT_EQ(t.room->keys(), 8u);
}

TEST(Room, TheCreatorTypesForFreeSeatsAndForGonePlayersItTookOver) {
    MemoryStore store;
    Room room(newRoom(), store, false);
    auto creator = std::make_shared<FakePeer>(), second = std::make_shared<FakePeer>();
    room.join(creator, joinMessage(), true);
    for (const char* k : {"s", "\r"}) room.key(creator.get(), k, room.keys());
    // Seat 2 is nobody's yet: its name is typed at the creator's keyboard.
    room.key(creator.get(), "\r", room.keys());
    EXPECT_EQ(room.keys(), 3u);

    MemoryStore store2;
    Room taken(newRoom(), store2, false);
    taken.join(creator, joinMessage(), true);
    taken.join(second, joinMessage(), false);
    std::string token = second->of("welcome").at(0)["token"];
    for (const char* k : {"s", "\r"}) taken.key(creator.get(), k, taken.keys());
    // Seat 2 is held and its player is here: the creator may neither type
    // for it nor take it over.
    taken.key(creator.get(), "\r", taken.keys());
    EXPECT_EQ(taken.keys(), 2u);
    taken.takeover(creator.get(), 2);
    EXPECT_NE(creator->of("error").back()["reason"].get<std::string>().find("still connected"), std::string::npos);
    taken.takeover(second.get(), 2);
    EXPECT_NE(second->of("error").back()["reason"].get<std::string>().find("creator"), std::string::npos);
    // Gone: the creator takes over and types; the player comes back and
    // has the seat again.
    taken.leave(second.get());
    EXPECT_EQ(creator->of("presence").back()["seats"][1]["connected"], false);
    taken.takeover(creator.get(), 2);
    EXPECT_EQ(creator->of("presence").back()["seats"][1]["takenOver"], true);
    taken.key(creator.get(), "Z", taken.keys());
    EXPECT_EQ(taken.keys(), 3u);
    auto back = std::make_shared<FakePeer>();
    EXPECT_FALSE(taken.join(back, joinMessage(2, token), false));
    EXPECT_EQ(back->of("welcome").at(0)["keys"].size(), 3u);
    taken.key(creator.get(), "\r", taken.keys());
    EXPECT_EQ(taken.keys(), 3u);
    taken.key(back.get(), "\r", taken.keys());
    EXPECT_EQ(taken.keys(), 4u);
}

TEST(Room, ARoomBroughtBackStandsWhereItStoodAndChecksCatchADifference) {
    MemoryStore store;
    auto room = std::make_unique<Room>(newRoom(9), store, false);
    auto creator = std::make_shared<FakePeer>();
    room->join(creator, joinMessage(), true);
    // The title, two default names, the round's start, then the first
    // tank's weapon line, angle and power: a whole turn.
    std::vector<std::string> keys = {"s", "\r", "\r", "\r", "\r", "4", "5", "\r", "7", "0", "\r"};
    std::size_t accepted = 0;
    for (const std::string& k : keys) {
        room->key(creator.get(), k, room->keys());
        accepted = room->keys();
    }
    ASSERT_EQ(accepted, keys.size()) << creator->of("refused").back().dump();
    json before = creator->of("presence").back();

    MemoryStore copy = store;
    std::vector<std::string> problems;
    Room restored(copy.loadAll(problems).at(0), copy, true);
    auto again = std::make_shared<FakePeer>();
    std::string token = creator->of("welcome").at(0)["token"];
    ASSERT_FALSE(restored.join(again, joinMessage(1, token), false));
    json w = again->of("welcome").at(0);
    ASSERT_EQ(w["keys"].size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(w["keys"][i][1], keys[i] == "\r" ? "{Enter}" : keys[i]);
    EXPECT_EQ(again->of("presence").back()["asked"], before["asked"]);
    EXPECT_EQ(restored.keys(), keys.size());

    // A check at a point the server has no digest of says nothing; a wrong
    // digest where it has one is told, with a fresh welcome to set it right.
    restored.check(again.get(), 3, "0000000000000000");
    EXPECT_TRUE(again->of("desync").empty());
    for (std::uint64_t n = 1; n <= keys.size() + 40; ++n) restored.check(again.get(), n, "0000000000000000");
    ASSERT_EQ(again->of("desync").size(), 1u) << "the first turn ends within these keys";
    EXPECT_EQ(again->of("welcome").size(), 2u);
}

TEST(Room, KeysThatComeWhileOneIsBeingKeptWaitAndAreJudgedAfterIt) {
    LaterStore store;
    std::vector<std::function<void()>> posted;
    auto room = std::make_shared<Room>(newRoom(), store, false,
                                       [&](std::function<void()> f) { posted.push_back(std::move(f)); });
    auto creator = std::make_shared<FakePeer>(), watcher = std::make_shared<FakePeer>();
    room->join(creator, joinMessage(), true);
    room->join(watcher, joinMessage(std::nullopt, "", true), false);

    // The first key is with the store: nobody has it yet, and the same key
    // sent again at the same point waits behind it.
    EXPECT_TRUE(room->key(creator.get(), "s", 0));
    EXPECT_TRUE(room->key(creator.get(), "s", 0));
    ASSERT_EQ(store.waiting.size(), 1u);
    EXPECT_EQ(room->keys(), 0u);
    // The answer is finished on the server's threads, not the store's.
    store.answer();
    EXPECT_EQ(room->keys(), 0u);
    ASSERT_EQ(posted.size(), 1u);
    posted.front()();
    posted.clear();
    EXPECT_EQ(room->keys(), 1u);
    ASSERT_EQ(watcher->of("key").size(), 1u);
    // Judged after it, the copy was sent at a point already past.
    ASSERT_EQ(creator->of("refused").size(), 1u);
    EXPECT_NE(creator->of("refused")[0]["reason"].get<std::string>().find("sent at key 0"), std::string::npos);
    EXPECT_TRUE(store.waiting.empty());

    // A key the store cannot keep sends its sender only to connect again;
    // the one waiting behind it is judged next, and is the one kept.
    EXPECT_TRUE(room->key(creator.get(), "\r", 1));
    EXPECT_TRUE(room->key(creator.get(), "\r", 1));
    store.answer("disk full");
    posted.front()();
    posted.clear();
    EXPECT_EQ(room->keys(), 1u);
    EXPECT_EQ(creator->of("refused").size(), 1u);
    EXPECT_EQ(creator->of("restarting").size(), 1u);
    EXPECT_TRUE(watcher->of("restarting").empty());
    ASSERT_EQ(store.waiting.size(), 1u);
    store.answer();
    posted.front()();
    posted.clear();
    EXPECT_EQ(room->keys(), 2u);
    EXPECT_EQ(watcher->of("key").back()["n"], 2);

    // A client that does not wait for its keys to come back is cut short.
    EXPECT_TRUE(room->key(creator.get(), "\r", 2));
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(room->key(creator.get(), "x", 3));
    EXPECT_FALSE(room->key(creator.get(), "x", 3));
    EXPECT_NE(creator->of("refused").back()["reason"].get<std::string>().find("too many keys"), std::string::npos);

    // A room let go while its store keeps a key is not touched when the
    // answer comes.
    room.reset();
    store.answer();
    EXPECT_TRUE(posted.empty());
}

TEST(Room, ALogPastWhatAWelcomeMayHoldTakesNoKeyAndABroughtBackOneNoJoin) {
    // A welcome of the head and 20 keys' worth ([1,"x"] and a comma each).
    RoomSettings small;
    small.maxWelcomeBytes = 2048 + 20 * 8;
    MemoryStore store;
    Room room(newRoom(), store, false, {}, small);
    auto creator = std::make_shared<FakePeer>();
    ASSERT_FALSE(room.join(creator, joinMessage(), true));
    // At the title x is ignored: the game goes on asking seat 1.
    while (room.keys() < 30 && room.key(creator.get(), "x", room.keys())) {
    }
    EXPECT_EQ(room.keys(), 20u);
    EXPECT_EQ(creator->of("refused").back()["reason"], "the room holds as many keys as a room may (100000)");
    auto watcher = std::make_shared<FakePeer>();
    ASSERT_FALSE(room.join(watcher, joinMessage(std::nullopt, "", true), false));
    EXPECT_EQ(watcher->of("welcome").back()["keys"].size(), 20u);

    // A file of more keys than that (an older server's) is refused to
    // every joiner, with nothing built.
    RoomRecord longer = newRoom();
    longer.keys.assign(21, "x");
    Room back(longer, store, true, {}, small);
    auto late = std::make_shared<FakePeer>();
    EXPECT_EQ(back.join(late, joinMessage(std::nullopt, "", true), false), "this room's log is longer than a client may read");
    EXPECT_TRUE(late->sent.empty());
}

TEST(Room, ARoomLeavesMemoryOnlyWhenNobodyIsInItForTheGraceTimeOrItsGameIsOver) {
    LaterStore store;
    auto room = std::make_shared<Room>(newRoom(), store, false);
    auto creator = std::make_shared<FakePeer>();
    ASSERT_FALSE(room->join(creator, joinMessage(), true));
    const auto now = std::chrono::steady_clock::now();
    EXPECT_FALSE(room->retireIfIdle(now + std::chrono::hours(1), std::chrono::seconds(0))) << "a member is in it";
    EXPECT_TRUE(room->key(creator.get(), "s", 0));
    room->leave(creator.get());
    EXPECT_FALSE(room->retireIfIdle(now + std::chrono::hours(1), std::chrono::seconds(0))) << "a key is being kept";
    store.answer();
    const auto left = std::chrono::steady_clock::now();
    EXPECT_FALSE(room->retireIfIdle(left, std::chrono::seconds(60))) << "within its grace time";
    EXPECT_TRUE(room->retireIfIdle(left + std::chrono::seconds(61), std::chrono::seconds(60)));
    EXPECT_FALSE(room->retireIfIdle(left + std::chrono::seconds(61), std::chrono::seconds(60))) << "let go once";
    // A join that found it just before is told so, and finds it again.
    auto late = std::make_shared<FakePeer>();
    EXPECT_EQ(room->join(late, joinMessage(std::nullopt, "", true), false), std::string(kRoomRetired));
    EXPECT_TRUE(late->sent.empty());

    // A finished game (q at the title) leaves as soon as nobody watches,
    // whatever the grace time; its presence still names the seats.
    RoomRecord over = newRoom();
    over.keys = {"q"};
    Room done(over, store, true);
    EXPECT_TRUE(done.over());
    auto watcher = std::make_shared<FakePeer>();
    ASSERT_FALSE(done.join(watcher, joinMessage(std::nullopt, "", true), false));
    EXPECT_EQ(watcher->of("presence").back()["asked"], 0);
    EXPECT_FALSE(watcher->of("presence").back()["seats"][0]["name"].get<std::string>().empty());
    EXPECT_FALSE(done.retireIfIdle(std::chrono::steady_clock::now(), std::chrono::hours(1)));
    done.leave(watcher.get());
    EXPECT_TRUE(done.retireIfIdle(std::chrono::steady_clock::now(), std::chrono::hours(1)));
}

TEST(Room, ARoomItsStoreNoLongerHoldsLetsEveryoneGoAndKeepsNothingMore) {
    // The room tells its members itself, and then its server (which may
    // hold a newer room of that code by then, and lets go only this one).
    for (bool hooked : {true, false}) {
        SCOPED_TRACE(hooked ? "with the server's hook" : "on its own");
        LaterStore store;
        auto room = std::make_shared<Room>(newRoom(), store, false);
        int lost = 0;
        if (hooked) room->setStoreHooks({}, [&] { ++lost; });
        auto creator = std::make_shared<FakePeer>(), watcher = std::make_shared<FakePeer>();
        room->join(creator, joinMessage(), true);
        room->join(watcher, joinMessage(std::nullopt, "", true), false);
        EXPECT_TRUE(room->key(creator.get(), "s", 0));
        EXPECT_TRUE(room->key(creator.get(), "s", 1));  // waits behind it
        store.held = false;
        store.answer("room 00112233aabbccdd: this node no longer holds it");
        EXPECT_EQ(room->keys(), 0u);
        EXPECT_TRUE(store.waiting.empty()) << "a key was sent after the room was lost";
        EXPECT_TRUE(creator->of("refused").empty());
        EXPECT_EQ(lost, hooked ? 1 : 0);
        for (const auto& p : {creator, watcher}) {
            EXPECT_EQ(p->of("restarting").size(), 1u);
            EXPECT_EQ(p->closedWith, "connect again");
        }
        // A join that found the room just before it was let go is told to
        // look again, not seated in a room nobody serves.
        auto late = std::make_shared<FakePeer>();
        EXPECT_EQ(room->join(late, joinMessage(2), false), std::string(kRoomRetired));
        EXPECT_TRUE(late->sent.empty());
    }
}

}  // namespace
}  // namespace vorx::server
