#pragma once
// The host every online client puts in front of its edge host (the
// window, the runner's headless host, the page): the game plays the
// room's numbered keys, from the room's seed, as the server plays them.
//
// - Own keys take effect at once. At a wait for a player this client types
//   for (its own seat; for the creator also the seats nobody has taken and
//   those taken over), the key typed is played by the game there and then
//   and sent with its `at` (the room's count plus the keys played ahead of
//   it): as many are played ahead as are typed, up to kMaxAhead, and up to
//   kMaxInFlight are on the line at once. The game itself says when the
//   wait is no longer this client's, so typing ahead stops at the first key
//   the game gives to another seat. Each key's echo confirms it.
// - When the room's log does not go as the game guessed (another typist's
//   key took the place of one played ahead, or the room refused one by its
//   rules), the keys played ahead from there on are dropped with a sign
//   (`OnlineStatus::notTaken`) and the run starts again from the log
//   (RunRestart, or the page's own restart when `onRestartNeeded` is set),
//   caught up at speed 0.
// - Keys typed at a wait that is not this client's, or while the game plays
//   the room's keys, are not taken: they too are counted in `notTaken`, as
//   are those the edge could not keep (keysNotKept: its buffer was full).
// - After every completed turn, at the first key the game takes next, the
//   digest of the screen and the state is made; it goes to the server once
//   the room has accepted every key up to it, so it is always the digest
//   after n accepted keys.
// - The line is kept alive by a `ping` every 2 s (servers of protocol
//   version 2 and later answer `pong`); 5 s without a frame and it is taken
//   as dead (Line::Reconnecting) and opened again, with short pauses. The
//   seat is taken back with its token, and the keys played ahead are sent
//   again at their `at` if the rejoin's welcome shows the room has not got
//   them, confirmed if it has, and dropped as above if another key took
//   their place. A key the server could not keep is never dropped: the line
//   is opened again and the key goes again at the same `at`.
// - A client that has had no line for OnlineOptions::reconnectForSeconds
//   gives up (Line::GaveUp): `onGaveUp` is called, or OnlineGaveUp thrown
//   from the wait.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/common/run_chain.h"
#include "online/messages.h"
#include "online/transport.h"

namespace vorx::online {

// How a client names its line to the room, the same in every place it is
// shown (the page's panel and `window.vorx.online.line`, the window's
// title, the runner's standard error): not yet welcomed, welcomed on an
// open line, lost and being opened again, or given up for good.
enum class Line { Connecting, Connected, Reconnecting, GaveUp };
// "connecting", "connected", "reconnecting", "gave up".
const char* lineName(Line line);

struct OnlineOptions {
    // Make a new room (taking seat 1), or join `room`.
    bool create = false;
    std::optional<std::uint32_t> seed;  // create: none lets the server choose
    bool listed = false;                // create: on the server's front page
    std::string room;
    std::optional<int> seat;  // join: this seat (with `token`, taken back)
    bool watch = false;
    std::string token;
    // The runner's way: at a wait for this client's seat with no key left
    // to type, the edge host's own key wait ends the run.
    bool endWhenOutOfKeys = false;
    // End the run (as waiting for a key) after this long without a new
    // key while the line is up and the game waits for someone else; 0:
    // wait for ever. A lost line never counts towards it.
    double lingerSeconds = 0.0;
    // How long a lost line is opened again before the client gives up
    // (Line::GaveUp); 0: for ever.
    double reconnectForSeconds = 60.0;
};

// What the client knows of the room, for the page's panel and for tests.
struct OnlineStatus {
    std::string room, link;
    int seat = -1;              // -1 until welcomed; 0 watching
    int asked = 0;              // whose key the room waits for, 0 when none
    std::uint64_t played = 0;   // keys the game has taken (accepted ones, then those played ahead)
    std::uint64_t accepted = 0; // accepted keys this client has been sent
    std::uint64_t ahead = 0;    // keys played ahead that the room has not accepted yet
    // Keys typed that the game did not take (typed at another seat's wait,
    // or played ahead and then refused or overtaken), and the latest why.
    std::uint64_t notTaken = 0;
    std::string notTakenWhy;
    bool connected = false;     // welcomed on an open line (line == Line::Connected)
    Line line = Line::Connecting;
    std::vector<SeatPresence> seats;
    int watchers = 0;
    std::string error;          // why the room could not be reached
};

// The server refused this client before it reached the room (a wrong
// room code or token, a bad message): the run cannot go on.
struct OnlineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// No line to the room for OnlineOptions::reconnectForSeconds: the host stops
// trying and its status says Line::GaveUp. An edge whose run cannot go on
// (the runner's, the window's) throws this from its onStatus (LineNews);
// the host throws it from the wait itself when nothing else did and
// `onGaveUp` is unset. what() is one line, for "gave up: ...".
struct OnlineGaveUp : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class OnlineHost : public FrontHost {
public:
    // Keys played ahead of the room's log at most; past that, keys typed
    // wait in the edge's buffer (or are not taken, with the sign).
    static constexpr std::size_t kMaxAhead = 120;
    // Keys on the line unanswered at most (the server queues 16 more while
    // it keeps one).
    static constexpr std::size_t kMaxInFlight = 16;
    // The keepalive: a ping this often, the line dead after this long
    // without a frame (longer before the welcome, which may be large), a
    // connection attempt given up after this long.
    static constexpr double kPingSeconds = 2.0, kDeadSeconds = 5.0, kDeadBeforeWelcomeSeconds = 20.0,
                            kConnectSeconds = 2.0;

    OnlineHost(Host& inner, Transport& transport, OnlineOptions options);

    std::uint32_t roomSeed() override;
    void attach(Game& game) override;

    std::string takeKey() override;
    void waitForKey(const Screen& screen, int asked) override;
    void waitDelay(double units, const Screen& screen) override;
    TimeOfDay timeOfDay() override { return inner_.timeOfDay(); }
    void consoleWrite(std::string_view text) override { inner_.consoleWrite(text); }
    void bell() override { inner_.bell(); }

    const OnlineStatus& status() const { return status_; }
    // The seat's secret: for a rejoin link shown to its holder, never a log.
    const std::string& token() const { return token_; }
    // The delay units the game has waited, as the server counts them.
    double unitsWaited() const { return units_; }
    // The game waits for a key the room has not sent yet.
    bool waiting() const { return waiting_; }

    void chat(const std::string& text);
    void takeOver(int seat);
    // Keys typed that the edge host could not keep (its buffer was full
    // while they waited), counted with the others not taken.
    void keysNotKept(std::uint64_t count, const std::string& why) { notTaken(count, why); }

    std::function<void(std::uint64_t at, int seat, const std::string& reason)> onRefused;
    std::function<void(int seat, const std::string& name, const std::string& text)> onChat;
    std::function<void(const std::string& reason)> onError;
    // The status changed (presence, keys, the line).
    std::function<void()> onStatus;
    // The run must start again from the log; when unset, RunRestart is
    // thrown from the wait.
    std::function<void()> onRestartNeeded;
    // The server refused the client before the room was reached; when
    // unset, OnlineError is thrown.
    std::function<void(const std::string& reason)> onFailed;
    // The line stayed lost for reconnectForSeconds (status().line is
    // Line::GaveUp): the client stops trying and plays no more. When unset,
    // OnlineGaveUp is thrown from the wait. `why` is one line.
    std::function<void(const std::string& why)> onGaveUp;

private:
    using Clock = std::chrono::steady_clock;

    void pump();
    void handle(ServerMessage m);
    void keepLine();
    void lineLost();
    void reopen();
    void giveUpIfDue();
    void idle(const Screen& screen);
    void send(const ClientMessage& m);
    void sendAhead();
    void playAhead(int asked, std::string key);
    void sendChecks();
    void welcome(ServerMessage& m);
    void confirm(const std::pair<int, std::string>& key);
    void dropAhead(std::size_t from, const std::string& why);
    void notTaken(std::uint64_t count, const std::string& why);
    void drainTyped(const std::string& why);
    void noteCheckIfDue();
    bool typesFor(int asked) const;
    void restart();
    void changed();

    Host& inner_;
    Transport& transport_;
    OnlineOptions options_;
    Game* game_ = nullptr;
    OnlineStatus status_;
    std::string token_;
    std::optional<std::uint32_t> seed_;
    std::vector<std::pair<int, std::string>> log_;  // every accepted key, with its seat
    // The keys the game played past the log, in order: the first at the
    // log's count, each next one after it. `sent`: on the current line.
    struct Ahead {
        std::uint64_t at = 0;
        int asked = 0;
        std::string key;
        bool sent = false;
    };
    std::deque<Ahead> ahead_;
    // Digests of turns played ahead, sent once the room has their keys.
    std::deque<std::pair<std::uint64_t, std::string>> checks_;
    std::uint64_t played_ = 0, caughtUp_ = 0;
    double units_ = 0.0;
    bool turnEnded_ = false, outOfStep_ = false, failed_ = false, halted_ = false;
    bool joinSent_ = false, welcomed_ = false, waiting_ = false;
    // The current line's welcome has come (frames before it are the last
    // line's, or answers to what was sent on it).
    bool lineWelcomed_ = false;
    bool pings_ = false;        // the server answers pings
    bool seatsHeard_ = false;   // a presence came on the current line
    bool outOfKeys_ = false;    // the edge had no key left at this client's wait
    int attempts_ = 0;
    Clock::time_point nextAttempt_{}, lastNews_{}, lastHeard_{}, lastPing_{}, connectStarted_{};
    // Since when the room has not been reached (none while it is).
    std::optional<Clock::time_point> lostSince_;
    const Screen* screen_ = nullptr;
};

}  // namespace vorx::online
