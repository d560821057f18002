#pragma once
// The host every online client puts in front of its edge host (the
// window, the runner's headless host, the page): the game plays the
// room's numbered keys, from the room's seed, as the server plays them.
//
// - The keyboard's keys never reach the game directly. At a wait for a
//   player this client types for (its own seat; for the creator also the
//   seats nobody has taken and those taken over), the next key typed is
//   sent to the server, and the game takes it when the server's echo comes
//   back as accepted key n. Keys typed at other waits are thrown away.
// - On joining, the server's welcome brings every accepted key so far:
//   they are played at speed 0 (no time), then the game goes on live.
// - After every completed turn, at the first key the game takes next, the
//   digest of the screen and the state goes to the server. When the server
//   says this client is out of step, the welcome that follows restarts the
//   run from the start and catches up again (RunRestart, or the page's
//   own restart when `onRestartNeeded` is set).
// - A line that closes is opened again with growing pauses, and the seat
//   taken back with its token; the run goes on where it was. A key sent
//   but not yet echoed when the line closed is kept: if the welcome shows
//   the room did not take it (its log is still where the key was typed),
//   it is sent again; if the log grew past that point, it is dropped.

#include <chrono>
#include <cstdint>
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
    // key while the game waits for someone else; 0: wait for ever.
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
    std::uint64_t played = 0;   // accepted keys the game has taken
    std::uint64_t accepted = 0; // accepted keys this client has been sent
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
// trying, its status says Line::GaveUp, and an edge whose run cannot go on
// (the runner's, the window's) throws this from its onStatus.
struct OnlineGaveUp : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class OnlineHost : public FrontHost {
public:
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

private:
    using Clock = std::chrono::steady_clock;

    void pump();
    void handle(ServerMessage m);
    void keepLine();
    void idle(const Screen& screen);
    void send(const ClientMessage& m);
    void sendKey(std::uint64_t at, const std::string& key);
    void sendCheckIfDue();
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
    std::uint64_t played_ = 0, caughtUp_ = 0;
    double units_ = 0.0;
    bool turnEnded_ = false, outOfStep_ = false, failed_ = false, halted_ = false;
    bool joinSent_ = false, welcomed_ = false, waiting_ = false;
    // The key sent and not yet echoed or refused. A line that closes
    // under it leaves it for the rejoin to decide on: `onLine` is then
    // false, and the key is sent again only at the count it was typed at.
    struct InFlight {
        std::uint64_t at = 0;
        std::string key;
        bool onLine = true;
    };
    std::optional<InFlight> inFlight_;
    std::optional<std::uint64_t> lastSentAt_;   // the latest key sent, at this many
    int attempts_ = 0;
    Clock::time_point nextAttempt_{}, lastNews_{};
    Clock::time_point lineLost_{};  // since when the room has not been reached
    const Screen* screen_ = nullptr;
};

}  // namespace vorx::online
