// Clients on the online host, each on a thread of its own with a headless
// edge host, against the room in memory: they play the same game as the
// room's log played by the runner, whoever joins when, whatever breaks.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "host/common/key_notation.h"
#include "host/common/run_chain.h"
#include "host/common/state_json.h"
#include "host/script/script_output.h"
#include "online/memory_transport.h"
#include "online/online_host.h"
#include "test_room.h"

namespace vorx::online {
namespace {

using test::TestRoom;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSeed = 2026;
const std::string kAnn = "sAnn{Enter}x{Enter}45{Enter}50{Enter}{Enter}45{Enter}55{Enter}{Enter}40{Enter}60{Enter}";
const std::string kBob = "Bob{Enter}{Enter}60{Enter}40{Enter}{Enter}65{Enter}45{Enter}{Enter}70{Enter}50{Enter}";

// Waits, boundedly, until `done` holds.
template <typename F>
bool eventually(F done) {
    auto until = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One client: its edge host (the keys of its script are typed only at its
// own waits, as the runner types them), its line and its run.
struct Client {
    Client(TestRoom& room, OnlineOptions o, const std::string& script) : line(room.line()), options(std::move(o)) {
        KeyList parsed = parseKeyNotation(script);
        keys.assign(parsed.begin(), parsed.end());
        edge.keySource = [this]() -> std::optional<std::string> {
            if (gate) gate();
            if (keys.empty()) return std::nullopt;
            std::string k = keys.front();
            keys.pop_front();
            return k;
        };
        options.endWhenOutOfKeys = true;
        if (options.lingerSeconds == 0.0) options.lingerSeconds = 0.3;
    }
    ~Client() {
        if (thread.joinable()) thread.join();
    }

    void start() {
        RunPlan plan;
        plan.seedSource = SeedSource::Room;
        plan.room = RoomPlan{};
        plan.room->create = options.create;
        if (options.create) plan.room->server = "http://127.0.0.1:1/";
        else plan.room->link = std::string("http://127.0.0.1:1/?room=") + TestRoom::kCode;
        ChainOptions chainOptions;
        chainOptions.front = [this](Host& inner) {
            auto h = std::make_unique<OnlineHost>(inner, *line, options);
            online = h.get();
            if (prepare) prepare(*h);
            return h;
        };
        chain = std::make_unique<RunChain>(plan, chainOptions);
        game = std::make_unique<Game>(chain->build(edge));
        if (tamper) game->afterTurn = [this] { tamper(*game); };
        thread = std::thread([this] {
            try {
                ended = chain->run(*game);
            } catch (const OnlineError& e) {
                failure = e.what();
            } catch (const OnlineGaveUp& e) {
                failure = "gave up: " + std::string(e.what());
            }
            finished = true;
        });
    }
    void join() { thread.join(); }
    std::string state() const { return stateJson(*game, chain->unitsWaited(), runEndName(ended)).dump(); }

    HeadlessHost edge;
    std::unique_ptr<TestRoom::Line> line;
    OnlineOptions options;
    std::deque<std::string> keys;
    std::function<void()> gate;
    std::function<void(Game&)> tamper;
    // Sets the host up (its callbacks) before the run starts.
    std::function<void(OnlineHost&)> prepare;
    std::unique_ptr<RunChain> chain;
    std::unique_ptr<Game> game;
    OnlineHost* online = nullptr;
    RunEnd ended = RunEnd::ProgramEnd;
    std::string failure;
    std::atomic<bool> finished{false};
    std::thread thread;
};

OnlineOptions creating() {
    OnlineOptions o;
    o.create = true;
    o.seed = kSeed;
    return o;
}
OnlineOptions joining(std::optional<int> seat = std::nullopt, bool watch = false) {
    OnlineOptions o;
    o.room = TestRoom::kCode;
    o.seat = seat;
    o.watch = watch;
    return o;
}

// Ann makes the room and, once she sits in seat 1, Bob joins it; Ann types
// nothing before Bob is in, so that his seat's keys are his own to type.
bool annThenBob(TestRoom& room, Client& ann, Client& bob) {
    // Once: a Bob who leaves later does not hold up each of her keys.
    ann.gate = [&room, in = false]() mutable {
        if (!in) in = eventually([&] { return room.members() >= 2; });
    };
    ann.start();
    if (!eventually([&] { return ann.online && ann.online->status().seat == 1; })) return false;
    bob.start();
    return true;
}

// The room's log played by the runner: what every client must show.
std::unique_ptr<ScriptRun> roomGame(const TestRoom& room) {
    ScriptOptions o;
    o.seed = kSeed;
    o.keys = room.keys();
    return runScript(o);
}

void expectSameAsRoom(const TestRoom& room, const Client& c, const char* who) {
    auto expected = roomGame(room);
    EXPECT_EQ(c.ended, expected->ended) << who;
    EXPECT_EQ(c.game->screen.pixels, expected->game.screen.pixels) << who;
    EXPECT_EQ(c.state(), stateJson(*expected).dump()) << who;
}

TEST(OnlineHost, TwoPlayersPlayTheRoomsGameAndALateSpectatorCatchesUpInNoTime) {
    TestRoom room(kSeed);
    Client ann(room, creating(), kAnn);
    Client bob(room, joining(), kBob);
    bob.edge.pushKey("z");  // typed while he catches up, or at Ann's wait: never sent
    ASSERT_TRUE(annThenBob(room, ann, bob));
    ann.join();
    bob.join();
    ASSERT_EQ(ann.failure + bob.failure, "");

    // Both names were typed by their own players, and the turns went on.
    const auto log = room.log();
    ASSERT_GT(log.size(), 25u) << "the match did not get going";
    const std::vector<std::pair<int, std::string>> start = {{1, "s"}, {1, "A"}, {1, "n"}, {1, "n"}, {1, "\r"},
                                                            {2, "B"}, {2, "o"}, {2, "b"}, {2, "\r"}, {1, "x"}};
    EXPECT_EQ(std::vector(log.begin(), log.begin() + 10), start);
    // Every key Bob sent counted: none at Ann's waits, "z" never.
    EXPECT_EQ(room.refusals(), 0);
    EXPECT_EQ(room.keyFrames()[2], static_cast<int>(parseKeyNotation(kBob).size()) - static_cast<int>(bob.keys.size()));
    EXPECT_GT(room.checks(), 2) << "the clients sent no lockstep checks";
    EXPECT_EQ(room.desyncs(), 0);
    expectSameAsRoom(room, ann, "Ann");
    expectSameAsRoom(room, bob, "Bob");
    EXPECT_EQ(ann.online->token().size(), 32u);
    EXPECT_NE(ann.online->token(), bob.online->token());

    // A spectator after the match: the whole log at speed 0.
    Client eve(room, joining(std::nullopt, true), "");
    eve.start();
    eve.join();
    EXPECT_EQ(eve.online->status().seat, 0);
    expectSameAsRoom(room, eve, "the spectator");
    EXPECT_GT(eve.chain->unitsWaited(), 100.0);
    EXPECT_EQ(eve.edge.unitsWaited(), 0.0) << "the catch-up took time";
}

// The creator types for a seat nobody has taken: a room can mix online
// and shared-keyboard players.
TEST(OnlineHost, TheCreatorTypesForTheSeatsNobodyTook) {
    TestRoom room(kSeed);
    Client ann(room, creating(), "sAnn{Enter}Bob{Enter}x{Enter}45{Enter}50{Enter}");
    ann.start();
    ann.join();
    ASSERT_EQ(ann.failure, "");
    const auto log = room.log();
    ASSERT_GE(log.size(), 9u);
    // "Bob{Enter}" went in as seat 2's keys, typed by seat 1.
    EXPECT_EQ(log[5], (std::pair<int, std::string>{2, "B"}));
    EXPECT_EQ(room.keyFrames().size(), 1u);
    expectSameAsRoom(room, ann, "Ann");
}

// A client whose game differs is told so at its next check and starts
// again from the log, to end on the room's game.
TEST(OnlineHost, AClientOutOfStepIsCaughtAndSetRight) {
    TestRoom room(kSeed);
    Client ann(room, creating(), kAnn);
    Client bob(room, joining(), kBob);
    bool tampered = false;
    bob.tamper = [&](Game& g) {
        if (tampered) return;
        tampered = true;
        g.state.tanks[1].cash = static_cast<std::int16_t>(g.state.tanks[1].cash + 1);
    };
    ASSERT_TRUE(annThenBob(room, ann, bob));
    ann.join();
    bob.join();
    ASSERT_EQ(ann.failure + bob.failure, "");
    EXPECT_TRUE(tampered);
    EXPECT_EQ(room.desyncs(), 1);
    expectSameAsRoom(room, ann, "Ann");
    expectSameAsRoom(room, bob, "Bob, set right");
}

// The line breaks in the middle of the match: the client opens it again,
// takes its seat back with its token and plays on.
TEST(OnlineHost, ABrokenLineIsOpenedAgainAndTheSeatTakenBack) {
    TestRoom room(kSeed);
    Client ann(room, creating(), kAnn);
    Client bob(room, joining(), kBob);
    ASSERT_TRUE(annThenBob(room, ann, bob));
    ASSERT_TRUE(eventually([&] { return room.log().size() >= 12; }));
    bob.line->drop();
    ann.join();
    bob.join();
    ASSERT_EQ(ann.failure + bob.failure, "");
    EXPECT_EQ(bob.line->connects, 2);
    EXPECT_EQ(bob.online->status().seat, 2);
    EXPECT_GT(room.log().size(), 25u) << "Bob never played on";
    expectSameAsRoom(room, ann, "Ann");
    expectSameAsRoom(room, bob, "Bob");
}

// Bob's line breaks as he sends the "o" of his name. The key is kept, and
// the rejoin's welcome decides: a room that never got it takes it again,
// at the count it was typed at; a room that took it confirms it; a room
// where another key took its place, or a refusal, drops it, with the keys
// Bob played ahead after it (typed for a game that did not happen). No key
// is ever sent twice to a room that took it.
TEST(OnlineHost, AKeyInFlightWhenTheLineBreaksGoesAgainOnlyIfTheRoomNeverTookIt) {
    using Log = std::vector<std::pair<int, std::string>>;
    const Log names = {{1, "s"}, {1, "A"}, {1, "n"}, {1, "n"}, {1, "\r"}, {2, "B"}, {2, "o"}, {2, "b"}, {2, "\r"}};
    constexpr std::uint64_t kAt = 6;  // the keys in the room when "o" is typed
    struct Case {
        const char* what;
        bool frameArrives;
        std::function<void(TestRoom&)> meanwhile;
        Log start;   // the room's log starts so (and is no longer when `whole`)
        bool whole;
        int framesOfO;  // "o" frames Bob's client sent, all at kAt
        int refusals;   // at least this many; none when 0
    };
    Log creatorTyped(names.begin(), names.begin() + kAt), refused(names.begin(), names.begin() + kAt);
    creatorTyped.push_back({2, "i"});
    const Case cases[] = {
        {"the room never got it: sent again and taken", false, nullptr, names, true, 2, 0},
        {"the room took it, its echo was lost: not sent again", true, nullptr, names, true, 1, 0},
        {"the creator typed for the gone seat: dropped", false,
         [](TestRoom& r) { EXPECT_TRUE(r.typeForGoneSeat(2, "i")); }, creatorTyped, false, 1, 0},
        {"the room refuses it when sent again: dropped", false, [](TestRoom& r) { r.refuseNextKeyFrom(2); },
         refused, false, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestRoom room(kSeed);
        Client ann(room, creating(), "sAnn{Enter}");
        Client bob(room, joining(), "Bob{Enter}");
        bob.line->breakAtKey = 2;
        bob.line->frameArrives = c.frameArrives;
        if (c.meanwhile) bob.line->meanwhile = [&room, &c] { c.meanwhile(room); };
        ASSERT_TRUE(annThenBob(room, ann, bob));
        ann.join();
        bob.join();
        ASSERT_EQ(ann.failure + bob.failure, "");
        EXPECT_GE(bob.line->connects, 2) << "the line was not broken and opened again";
        const Log log = room.log();
        if (c.whole) {
            EXPECT_EQ(log, c.start);
        } else {
            ASSERT_GE(log.size(), c.start.size());
            EXPECT_EQ(Log(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(c.start.size())), c.start);
            EXPECT_EQ(std::count(log.begin(), log.end(), std::pair<int, std::string>{2, "o"}), 0)
                << "the dropped key got in later";
        }
        int framesOfO = 0;
        for (const auto& [at, key] : bob.line->keysSent) {
            if (key != "o") continue;
            ++framesOfO;
            EXPECT_EQ(at, kAt) << "sent at another count than it was typed at";
        }
        EXPECT_EQ(framesOfO, c.framesOfO);
        if (c.refusals == 0) {
            EXPECT_EQ(room.refusals(), 0);
        } else {
            EXPECT_GE(room.refusals(), c.refusals);
        }
        // What was dropped was said.
        if (!c.whole) {
            EXPECT_GE(bob.online->status().notTaken, 1u);
        }
        expectSameAsRoom(room, ann, "Ann");
        expectSameAsRoom(room, bob, "Bob");
    }
}

// A server that refuses the client before it reaches the room ends the
// run with the server's reason; a line that will not open is tried again
// with growing pauses.
TEST(OnlineHost, RefusedBeforeTheRoomTheRunEndsWithTheReason) {
    TestRoom room(kSeed);
    OnlineOptions wrong = joining();
    wrong.room = "fedcba9876543210";
    Client lost(room, wrong, "");
    lost.line->refuseConnects = true;
    lost.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const int attempts = [&] {
        lost.line->refuseConnects = false;
        return lost.line->connects;
    }();
    lost.join();
    // Attempts at 0, 0.25 and 0.5 s: the pauses grow.
    EXPECT_GE(attempts, 2);
    EXPECT_LE(attempts, 4);
    EXPECT_NE(lost.failure.find("no such room"), std::string::npos) << lost.failure;
    EXPECT_NE(lost.online->status().error.find("no such room"), std::string::npos);
}

// Keys typed ahead, faster than the room answers: the game plays them at
// once, and the first wait it gives to another seat ends them. Bob's
// buffer holds his name and two more keys; those two come at Ann's wait,
// are never sent and are said not taken.
TEST(OnlineHost, KeysTypedAheadStopAtTheFirstWaitThatIsAnotherSeats) {
    TestRoom room(kSeed);
    Client ann(room, creating(), kAnn);
    Client bob(room, joining(), "");
    // All at once, at his first wait: the name's wait.
    bool typed = false;
    bob.gate = [&] {
        if (!typed) bob.edge.pushKeys(parseKeyNotation("Bob{Enter}zz"));
        typed = true;
    };
    ASSERT_TRUE(annThenBob(room, ann, bob));
    ann.join();
    bob.join();
    ASSERT_EQ(ann.failure + bob.failure, "");
    EXPECT_EQ(room.keyFrames()[2], 4) << "keys past the end of Bob's name were sent";
    EXPECT_EQ(bob.online->status().notTaken, 2u) << bob.online->status().notTakenWhy;
    EXPECT_EQ(room.refusals(), 0);
    const auto log = room.log();
    ASSERT_GE(log.size(), 10u);
    EXPECT_EQ(log[8], (std::pair<int, std::string>{2, "\r"}));
    expectSameAsRoom(room, ann, "Ann");
    expectSameAsRoom(room, bob, "Bob");
}

// Ann types player 2's name for the seat nobody has taken, and Bob takes
// the seat in the middle of it: Ann's keys played ahead after that are
// refused, her game goes back to the room's log, and Bob types the rest.
TEST(OnlineHost, TheCreatorTypingForAFreeSeatWhileSomeoneTakesItGoesBackToTheRoomsLog) {
    TestRoom room(kSeed);
    Client ann(room, creating(), "sAnn{Enter}Zed{Enter}");
    Client bob(room, joining(), "ob{Enter}");
    int typed = 0;
    ann.gate = [&] {
        // Before Ann's "e": Bob is in.
        if (++typed != 7) return;
        bob.start();
        eventually([&] { return room.members() >= 2; });
    };
    ann.options.lingerSeconds = 1.0;
    ann.start();
    ann.join();
    bob.join();
    ASSERT_EQ(ann.failure + bob.failure, "");
    const auto log = room.log();
    ASSERT_GE(log.size(), 9u);
    // "Z" went in for seat 2 before Bob came; then Bob's own keys.
    EXPECT_EQ(log[5], (std::pair<int, std::string>{2, "Z"}));
    EXPECT_EQ(std::vector(log.begin() + 6, log.begin() + 9),
              (std::vector<std::pair<int, std::string>>{{2, "o"}, {2, "b"}, {2, "\r"}}));
    EXPECT_GE(room.refusals(), 1) << "Ann's keys for the taken seat were never sent";
    EXPECT_GE(ann.online->status().notTaken, 1u);
    expectSameAsRoom(room, ann, "Ann");
    expectSameAsRoom(room, bob, "Bob");
}

// A line that cannot be opened again is given up after the reconnect
// time: the line says so, and the run ends with OnlineGaveUp.
TEST(OnlineHost, ALineLostForTheReconnectTimeIsGivenUp) {
    TestRoom room(kSeed);
    Client ann(room, creating(), kAnn);
    OnlineOptions o = joining();
    o.reconnectForSeconds = 0.5;
    // Bob waits for Ann as long as the test takes: only the lost line may
    // end him.
    o.lingerSeconds = 60;
    Client bob(room, o, "Bob{Enter}");
    // The line breaks under Bob's second key, and no line opens again.
    std::atomic<Clock::rep> lost{0};
    bob.line->breakAtKey = 2;
    bob.line->meanwhile = [&] {
        bob.line->refuseConnects = true;
        lost = Clock::now().time_since_epoch().count();
    };
    ASSERT_TRUE(annThenBob(room, ann, bob));
    ASSERT_TRUE(eventually([&] { return bob.finished.load(); }));
    ASSERT_NE(lost.load(), 0) << "the line never broke";
    EXPECT_GE(Clock::now() - Clock::time_point(Clock::duration(lost.load())), std::chrono::milliseconds(500))
        << "given up before its time";
    bob.join();
    ann.join();
    EXPECT_NE(bob.failure.find("no line to the room's server for 0.5 s"), std::string::npos) << bob.failure;
    EXPECT_EQ(bob.online->status().line, Line::GaveUp);
    EXPECT_STREQ(lineName(bob.online->status().line), "gave up");
    EXPECT_GE(bob.line->connects, 2) << "it did not try again before giving up";
}

// A key the server could not keep (its store failed) is not the player's
// fault: the client opens its line again and the key goes again at the
// count it was typed at, with those played after it.
TEST(OnlineHost, AKeyTheServerCouldNotKeepGoesAgainAtTheSameCount) {
    TestRoom room(kSeed);
    Client ann(room, creating(), "sAnn{Enter}");
    Client bob(room, joining(), "Bob{Enter}");
    room.refuseNextKeyFrom(2, "the server cannot keep the key");
    ASSERT_TRUE(annThenBob(room, ann, bob));
    ann.join();
    bob.join();
    ASSERT_EQ(ann.failure + bob.failure, "");
    const std::vector<std::pair<int, std::string>> names = {{1, "s"}, {1, "A"}, {1, "n"}, {1, "n"}, {1, "\r"},
                                                            {2, "B"}, {2, "o"}, {2, "b"}, {2, "\r"}};
    EXPECT_EQ(room.log(), names);
    EXPECT_EQ(room.refusals(), 1);
    EXPECT_GE(bob.line->connects, 2) << "the line was not opened again";
    int framesOfB = 0;
    for (const auto& [at, key] : bob.line->keysSent) {
        if (key != "B") continue;
        ++framesOfB;
        EXPECT_EQ(at, 5u);
    }
    EXPECT_EQ(framesOfB, 2);
    EXPECT_EQ(bob.online->status().notTaken, 0u);
    expectSameAsRoom(room, ann, "Ann");
    expectSameAsRoom(room, bob, "Bob");
}

// A line that stays down is tried again for reconnectForSeconds, then given
// up: the status says so and no attempt follows. The host itself waits on
// (the page stays, showing it); the runner and the window end their runs,
// as the edge here does from onStatus. 0 tries for ever.
TEST(OnlineHost, ALineThatStaysDownIsGivenUpAfterItsTimeOrTriedForEver) {
    struct Case {
        double reconnectFor;
        bool givesUp;
    };
    for (const Case c : {Case{0.4, true}, Case{0.0, false}}) {
        SCOPED_TRACE(c.reconnectFor);
        TestRoom room(kSeed);
        OnlineOptions o = creating();
        o.reconnectForSeconds = c.reconnectFor;
        // Lingering never ends a run whose line is down.
        o.lingerSeconds = 0.05;
        Client ann(room, o, "sAnn{Enter}");
        ann.line->breakAtKey = 3;
        ann.line->meanwhile = [&ann] { ann.line->refuseConnects = true; };
        ann.line->deadline = Clock::now() + std::chrono::seconds(3);
        std::vector<Line> seen;
        Clock::time_point lost{}, gaveUp{};
        int attemptsThen = 0;
        ann.prepare = [&](OnlineHost& h) {
            h.onStatus = [&] {
                const Line now = h.status().line;
                if (!seen.empty() && seen.back() == now) return;
                seen.push_back(now);
                if (now == Line::Reconnecting) lost = Clock::now();
                if (now != Line::GaveUp) return;
                gaveUp = Clock::now();
                attemptsThen = ann.line->connects;
                throw OnlineError("gave up");
            };
        };
        ann.start();
        ann.join();
        if (c.givesUp) {
            EXPECT_EQ(seen, (std::vector<Line>{Line::Connected, Line::Reconnecting, Line::GaveUp}));
            EXPECT_EQ(ann.failure, "gave up");
            EXPECT_GE(gaveUp - lost, std::chrono::milliseconds(400));
            EXPECT_LT(gaveUp - lost, std::chrono::milliseconds(1500));
            EXPECT_GE(attemptsThen, 2) << "not tried again meanwhile";
            EXPECT_EQ(ann.line->connects, attemptsThen);
            EXPECT_EQ(std::string(lineName(ann.online->status().line)), "gave up");
        } else {
            // Still trying when the test's own deadline stops the run.
            EXPECT_EQ(seen, (std::vector<Line>{Line::Connected, Line::Reconnecting}));
            EXPECT_EQ(ann.ended, RunEnd::Budget);
            EXPECT_GE(ann.line->connects, 5);
        }
    }
}

// The creator back in a room at player 2's name, before the room has said
// who holds seat 2: a key typed then is not played for it (the seat may be
// someone else's), and says so; once the room says the seat is free, the
// next key is played and sent at once.
TEST(OnlineHost, NoKeyForAnotherSeatBeforeTheRoomSaysWhoHoldsIt) {
    MemoryTransport line;
    ServerMessage w;
    w.type = ServerMessage::Type::Welcome;
    w.room = TestRoom::kCode;
    w.link = std::string("http://127.0.0.1:1/?room=") + TestRoom::kCode;
    w.seat = 1;
    w.seed = kSeed;
    w.keys = {{1, "s"}, {1, "A"}, {1, "n"}, {1, "n"}, {1, "\r"}};
    ServerMessage p;
    p.type = ServerMessage::Type::Presence;
    p.asked = 2;
    p.seats = {{1, "Ann", true, true, false}, {2, "Quon", false, false, false}};
    OnlineOptions o;
    o.room = TestRoom::kCode;
    o.seat = 1;
    o.token = std::string(32, 'a');
    HeadlessHost edge;
    auto keyFrames = [&line] {
        std::vector<std::pair<std::uint64_t, std::string>> keys;
        for (const std::string& f : line.sent) {
            MessageRead<ClientMessage> m = readClientMessage(f);
            if (m.message && m.message->type == ClientMessage::Type::Key) keys.emplace_back(m.message->at, m.message->key);
        }
        return keys;
    };
    OnlineHost* host = nullptr;
    std::size_t framesBeforePresence = 99;
    std::uint64_t notTakenBeforePresence = 0;
    int idles = 0;
    line.onIdle = [&] {
        ++idles;
        if (idles == 1) line.arriving.push_back(writeServerMessage(w));
        if (idles == 20) edge.pushKeys(parseKeyNotation("B"));
        if (idles == 40) {
            framesBeforePresence = keyFrames().size();
            notTakenBeforePresence = host->status().notTaken;
            line.arriving.push_back(writeServerMessage(p));
        }
        if (idles == 60) edge.pushKeys(parseKeyNotation("o"));
        if (idles == 200) throw HostStop{StopReason::Budget};
    };
    RunPlan plan;
    plan.seedSource = SeedSource::Room;
    plan.room = RoomPlan{};
    plan.room->link = std::string("http://127.0.0.1:1/?room=") + TestRoom::kCode;
    ChainOptions chainOptions;
    chainOptions.front = [&](Host& inner) {
        auto h = std::make_unique<OnlineHost>(inner, line, o);
        host = h.get();
        return h;
    };
    RunChain chain(plan, chainOptions);
    Game game{chain.build(edge)};
    EXPECT_EQ(chain.run(game), RunEnd::Budget);
    EXPECT_EQ(framesBeforePresence, 0u) << "a key was sent for a seat the room had not said was free";
    EXPECT_EQ(notTakenBeforePresence, 1u);
    EXPECT_EQ(keyFrames(), (std::vector<std::pair<std::uint64_t, std::string>>{{5, "o"}}));
    EXPECT_EQ(host->status().played, 6u);
}

}  // namespace
}  // namespace vorx::online
