#include "online/online_host.h"

#include <algorithm>
#include <cstdio>

#include "online/lockstep_digest.h"

namespace vorx::online {

namespace {

using Seconds = std::chrono::duration<double>;

// The pause before the n-th attempt in a row to open the line again: short,
// so that a client is back within a couple of seconds of its network.
std::chrono::milliseconds backOff(int attempt) {
    if (attempt <= 1) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::min(1000, 250 << std::min(attempt - 2, 2)));
}

// Refusals that say nothing of the key itself: the server could not keep it
// or had too many at once. The key goes again at the same `at`.
bool passingRefusal(const std::string& reason) {
    return reason.rfind("the server cannot keep", 0) == 0 || reason.rfind("too many keys at once", 0) == 0;
}

}  // namespace

const char* lineName(Line line) {
    switch (line) {
    case Line::Connecting: return "connecting";
    case Line::Connected: return "connected";
    case Line::Reconnecting: return "reconnecting";
    case Line::GaveUp: return "gave up";
    }
    return "connecting";
}

OnlineHost::OnlineHost(Host& inner, Transport& transport, OnlineOptions options)
    : inner_(inner), transport_(transport), options_(std::move(options)), token_(options_.token) {
    status_.room = options_.room;
    lastNews_ = Clock::now();
    lostSince_ = Clock::now();
}

void OnlineHost::attach(Game& game) {
    // A restart hands the same game again: its turns are watched already.
    if (game_ == &game) return;
    game_ = &game;
    screen_ = &game.screen;
    std::function<void()> before = game.afterTurn;
    game.afterTurn = [this, before] {
        if (before) before();
        turnEnded_ = true;
    };
}

void OnlineHost::changed() {
    status_.played = played_;
    status_.accepted = log_.size();
    status_.ahead = ahead_.size();
    if (onStatus) onStatus();
}

void OnlineHost::send(const ClientMessage& m) {
    std::string frame = writeClientMessage(m);
    if (!frame.empty()) transport_.send(frame);
}

void OnlineHost::notTaken(std::uint64_t count, const std::string& why) {
    if (count == 0) return;
    status_.notTaken += count;
    status_.notTakenWhy = why;
    changed();
}

void OnlineHost::drainTyped(const std::string& why) {
    std::uint64_t n = 0;
    while (!inner_.takeKey().empty()) ++n;
    notTaken(n, why);
}

// The line went: whatever was on it may never have reached the room.
void OnlineHost::lineLost() {
    if (!joinSent_ && !status_.connected) return;
    joinSent_ = false;
    lineWelcomed_ = false;
    seatsHeard_ = false;
    status_.connected = false;
    if (welcomed_) status_.line = Line::Reconnecting;
    for (Ahead& a : ahead_) a.sent = false;
    if (!lostSince_) lostSince_ = Clock::now();
    changed();
}

// The line is dropped and opened again at once: it is dead, or what is on
// its way back on it would answer keys that are no longer played.
void OnlineHost::reopen() {
    lineLost();
    ++attempts_;
    nextAttempt_ = Clock::now() + backOff(attempts_ + 1);
    connectStarted_ = Clock::now();
    transport_.connect();
}

void OnlineHost::giveUpIfDue() {
    if (options_.reconnectForSeconds <= 0.0 || !lostSince_ || failed_) return;
    if (Clock::now() - *lostSince_ < Seconds(options_.reconnectForSeconds)) return;
    failed_ = true;
    halted_ = true;
    status_.connected = false;
    status_.line = Line::GaveUp;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", options_.reconnectForSeconds);
    const std::string why = std::string("no line to the room's server for ") + seconds + " s";
    changed();
    if (onGaveUp) return onGaveUp(why);
    throw OnlineGaveUp(why);
}

void OnlineHost::keepLine() {
    if (failed_) return;
    const Clock::time_point now = Clock::now();
    switch (transport_.state()) {
    case Transport::State::Connecting:
        giveUpIfDue();
        // A network that is gone leaves a connection hanging: it is tried
        // afresh, so that it opens soon after the network is back.
        if (now - connectStarted_ > Seconds(kConnectSeconds)) reopen();
        return;
    case Transport::State::Closed:
        lineLost();
        giveUpIfDue();
        if (now < nextAttempt_) return;
        ++attempts_;
        nextAttempt_ = now + backOff(attempts_ + 1);
        connectStarted_ = now;
        transport_.connect();
        return;
    case Transport::State::Open:
        break;
    }
    if (joinSent_) {
        // Nothing heard for too long: the line is dead, whatever the
        // socket says (a cut network closes nothing).
        const double deadAfter = lineWelcomed_ ? kDeadSeconds : kDeadBeforeWelcomeSeconds;
        if ((pings_ || !lineWelcomed_) && now - lastHeard_ > Seconds(deadAfter)) {
            reopen();
            return;
        }
        if (pings_ && lineWelcomed_ && now - lastPing_ >= Seconds(kPingSeconds)) {
            lastPing_ = now;
            ClientMessage p;
            p.type = ClientMessage::Type::Ping;
            send(p);
        }
        return;
    }
    joinSent_ = true;
    lastHeard_ = lastPing_ = now;
    ClientMessage m;
    if (options_.create && !welcomed_) {
        m.type = ClientMessage::Type::Create;
        m.seed = options_.seed;
        m.listed = options_.listed;
    } else {
        m.type = ClientMessage::Type::Join;
        m.room = status_.room;
        if (!token_.empty()) {
            m.seat = status_.seat > 0 ? status_.seat : options_.seat;
            m.token = token_;
        } else if (welcomed_ && status_.seat == 0) {
            m.watch = true;
        } else {
            m.seat = options_.seat;
            m.watch = options_.watch;
        }
    }
    send(m);
}

void OnlineHost::pump() {
    keepLine();
    while (std::optional<std::string> frame = transport_.receive()) {
        lastHeard_ = Clock::now();
        MessageRead<ServerMessage> read = readServerMessage(*frame);
        // A server that speaks otherwise is not one to play with; its
        // frame is dropped and the line goes on.
        if (read.message) handle(std::move(*read.message));
    }
    sendAhead();
}

// Keys played ahead go on the line in order, a window of them at a time.
void OnlineHost::sendAhead() {
    if (!lineWelcomed_ || transport_.state() != Transport::State::Open) return;
    std::size_t onLine = 0;
    for (Ahead& a : ahead_) {
        if (a.sent) {
            ++onLine;
            continue;
        }
        if (onLine >= kMaxInFlight) break;
        ClientMessage m;
        m.type = ClientMessage::Type::Key;
        m.key = a.key;
        m.at = a.at;
        send(m);
        a.sent = true;
        ++onLine;
    }
}

void OnlineHost::sendChecks() {
    if (!lineWelcomed_) return;
    while (!checks_.empty() && checks_.front().first <= log_.size()) {
        ClientMessage c;
        c.type = ClientMessage::Type::Check;
        c.n = checks_.front().first;
        c.digest = checks_.front().second;
        checks_.pop_front();
        send(c);
    }
}

// The room accepted the next key: the first one played ahead, or one the
// game has still to play.
void OnlineHost::confirm(const std::pair<int, std::string>& key) {
    log_.push_back(key);
    lastNews_ = Clock::now();
    if (!ahead_.empty()) {
        const Ahead& a = ahead_.front();
        if (a.asked == key.first && a.key == key.second) {
            ahead_.pop_front();
        } else {
            // Another key took its place: the game went a way the room did
            // not. Its keys from there on were typed for a game that is not
            // the room's.
            dropAhead(0, "another key came first");
            changed();
            return restart();
        }
    }
    sendChecks();
    changed();
}

void OnlineHost::dropAhead(std::size_t from, const std::string& why) {
    if (from >= ahead_.size()) return;
    const std::uint64_t n = ahead_.size() - from;
    ahead_.erase(ahead_.begin() + static_cast<std::ptrdiff_t>(from), ahead_.end());
    // Their turns' digests were of a game that did not happen.
    const std::uint64_t upTo = log_.size() + ahead_.size();
    while (!checks_.empty() && checks_.back().first > upTo) checks_.pop_back();
    notTaken(n, why);
}

void OnlineHost::welcome(ServerMessage& m) {
    const bool first = !welcomed_;
    welcomed_ = true;
    lineWelcomed_ = true;
    pings_ = m.version >= 2;
    attempts_ = 0;
    lostSince_.reset();
    status_.room = m.room;
    status_.link = m.link;
    status_.seat = m.seat;
    status_.connected = true;
    status_.line = Line::Connected;
    status_.error.clear();
    if (!m.token.empty()) token_ = m.token;
    std::vector<std::pair<int, std::string>>& room = m.keys;
    // The log as the server has it is the room's. Every key the game
    // played must be where the room has it, else (or when told we are out
    // of step) the run starts again from the log. Keys played ahead that
    // the room has are confirmed; those it has not go (again) on the line.
    const std::uint64_t known = log_.size();
    bool agrees = !seed_ || *seed_ == m.seed;
    for (std::uint64_t i = 0; agrees && i < std::min<std::uint64_t>(known, room.size()); ++i)
        agrees = log_[i] == room[i];
    // Accepted keys the game played that the room no longer has.
    if (agrees && room.size() < std::min<std::uint64_t>(played_, known)) agrees = false;
    if (agrees && room.size() < known && !ahead_.empty()) agrees = false;
    std::size_t confirmed = 0;
    while (agrees && confirmed < ahead_.size() && known + confirmed < room.size()) {
        const Ahead& a = ahead_[confirmed];
        agrees = room[known + confirmed] == std::pair<int, std::string>(a.asked, a.key);
        if (agrees) ++confirmed;
    }
    seed_ = m.seed;
    log_ = std::move(room);
    lastNews_ = Clock::now();
    // What came while the line was down is caught up on too.
    caughtUp_ = std::max<std::uint64_t>(caughtUp_, log_.size());
    // Keys of another typist where the game played its own: those played
    // ahead from there on were typed for a game that is not the room's.
    // Out of step only, the keys played ahead are still this client's to
    // offer: the room has none in their place.
    if (!agrees) dropAhead(0, "another key came first");
    else ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(confirmed));
    const bool again = !agrees || outOfStep_;
    changed();
    if (!first && again) return restart();
    sendChecks();
}

void OnlineHost::handle(ServerMessage m) {
    // Until the current line's welcome, frames are what was on its way on
    // the line before: the welcome tells all of it again.
    if (!lineWelcomed_ && m.type != ServerMessage::Type::Welcome && m.type != ServerMessage::Type::Error) return;
    switch (m.type) {
    case ServerMessage::Type::Welcome: return welcome(m);
    case ServerMessage::Type::Key:
        if (m.n == log_.size() + 1) {
            confirm({m.seat, std::move(m.key)});
        } else if (m.n > log_.size() + 1) {
            // A key went missing on the way: the whole log again.
            ClientMessage r;
            r.type = ClientMessage::Type::Resync;
            send(r);
        }
        return;
    case ServerMessage::Type::Refused: {
        std::size_t i = 0;
        while (i < ahead_.size() && !(ahead_[i].sent && ahead_[i].at == m.at)) ++i;
        if (i < ahead_.size()) {
            if (passingRefusal(m.reason)) {
                // Nothing wrong with the key: the rejoin's welcome says
                // where the room is, and it goes again at the same count.
                reopen();
                return;
            }
            const bool moreSent = i + 1 < ahead_.size() && ahead_[i + 1].sent;
            dropAhead(i, "refused: " + m.reason);
            if (onRefused) onRefused(m.at, m.seat, m.reason);
            // The keys sent after it will be answered on this line too;
            // a new line keeps those answers from meeting new keys.
            if (moreSent) reopen();
            changed();
            return restart();
        }
        if (onRefused) onRefused(m.at, m.seat, m.reason);
        return;
    }
    case ServerMessage::Type::Presence:
        seatsHeard_ = true;
        status_.asked = m.asked;
        status_.seats = std::move(m.seats);
        status_.watchers = m.watchers;
        changed();
        return;
    case ServerMessage::Type::Desync:
        // The welcome that follows sets us right.
        outOfStep_ = true;
        return;
    case ServerMessage::Type::Chat:
        if (onChat) onChat(m.seat, m.name, m.text);
        return;
    case ServerMessage::Type::Error:
        // The seat's token was used from elsewhere (the player moved on to
        // another tab or device): coming again would take it back from
        // there, and the two would take it from each other for ever.
        if (!welcomed_ || m.reason.find("was taken back by another connection") != std::string::npos) {
            failed_ = true;
            status_.error = m.reason;
            changed();
            if (onFailed) return onFailed(m.reason);
            throw OnlineError(m.reason);
        }
        if (onError) onError(m.reason);
        return;
    case ServerMessage::Type::Restarting:
        // The line closes; it is opened again with back-off.
    case ServerMessage::Type::Pong:
        // Heard: that is all a pong says.
        return;
    }
}

void OnlineHost::restart() {
    outOfStep_ = false;
    played_ = 0;
    units_ = 0.0;
    // Keys still played ahead are played again too, as fast: they were
    // shown already.
    caughtUp_ = log_.size() + ahead_.size();
    turnEnded_ = false;
    checks_.clear();
    outOfKeys_ = false;
    changed();
    if (onRestartNeeded) {
        // The game cannot start again here: it plays no more keys until
        // whoever set this has started it afresh.
        halted_ = true;
        return onRestartNeeded();
    }
    throw RunRestart{};
}

void OnlineHost::idle(const Screen& screen) {
    transport_.idle(inner_, screen);
    pump();
}

std::uint32_t OnlineHost::roomSeed() {
    static const Screen blank;
    while (!seed_) idle(screen_ ? *screen_ : blank);
    return *seed_;
}

void OnlineHost::noteCheckIfDue() {
    if (!turnEnded_ || !game_) return;
    turnEnded_ = false;
    // The turns of a catch-up are the room's past: the server keeps only
    // its latest digests, and hundreds of checks at once would be a flood.
    // The first live turn is checked.
    if (played_ < caughtUp_) return;
    checks_.emplace_back(played_, lockstepDigest(*game_, units_));
    sendChecks();
}

bool OnlineHost::typesFor(int asked) const {
    if (status_.seat <= 0 || asked < 1 || asked > kSeats) return false;
    const SeatPresence* p = nullptr;
    for (const SeatPresence& s : status_.seats)
        if (s.seat == asked) p = &s;
    if (status_.seat == asked) return !(p && p->takenOver);
    // Another seat's keys only once the room has said the seat is free or
    // taken over: before its presence comes, a seat someone holds would
    // look free, and keys played ahead for it would all be refused.
    return status_.seat == 1 && seatsHeard_ && p && (!p->taken || p->takenOver);
}

std::string OnlineHost::takeKey() {
    // A key at hand is taken first: the echo of one just played ahead,
    // handled before, would make it look like the room's.
    if (halted_ || played_ >= log_.size() + ahead_.size()) pump();
    if (halted_) return "";
    std::string key;
    if (played_ < log_.size()) {
        // The room's key, not typed here: what was typed while the game
        // played it (or caught up) was typed at no wait of this client's.
        drainTyped("typed while the game played the room's keys");
        key = log_[played_].second;
    } else if (played_ - log_.size() < ahead_.size()) {
        key = ahead_[played_ - log_.size()].key;
    } else {
        return "";
    }
    noteCheckIfDue();
    ++played_;
    changed();
    return key;
}

void OnlineHost::waitForKey(const Screen& screen, int asked) {
    screen_ = &screen;
    lastNews_ = Clock::now();
    // Until a key is at hand, however the wait ends.
    waiting_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{waiting_};
    while (true) {
        pump();
        if (!halted_ && played_ < log_.size() + ahead_.size()) return;
        // Keys typed while catching up, or at someone else's wait, do not
        // count; at this client's wait the next one typed is played at once.
        const bool mine = !halted_ && welcomed_ && typesFor(asked);
        if (!mine) {
            drainTyped(halted_ ? "the game is stopped" : "typed at another seat's wait");
            // Lingering is for a room that goes on without this client:
            // never while its own keys are still on their way or the line
            // is down.
            if (options_.lingerSeconds > 0.0 && status_.connected && ahead_.empty() &&
                Clock::now() - lastNews_ > Seconds(options_.lingerSeconds))
                throw HostStop{StopReason::WaitingForKey};
        } else if (ahead_.size() >= kMaxAhead) {
            // So far ahead of the room that the keys wait in the edge's
            // buffer until the room has caught up with some.
        } else {
            std::string key = inner_.takeKey();
            if (!key.empty()) {
                return playAhead(asked, std::move(key));
            }
            if (options_.endWhenOutOfKeys) {
                // The runner's host hands over its next key here, or ends
                // the run; the run ends only once the room has every key
                // played, on a live line.
                if (!outOfKeys_ || (ahead_.empty() && status_.connected)) {
                    try {
                        inner_.waitForKey(screen, asked);
                        // Taken at once: a frame handled first could start
                        // the run again, and the key would be lost with
                        // the room's keys replayed.
                        key = inner_.takeKey();
                        if (!key.empty()) {
                            return playAhead(asked, std::move(key));
                        }
                        continue;
                    } catch (const HostStop&) {
                        if (ahead_.empty() && status_.connected) throw;
                        outOfKeys_ = true;
                    }
                }
            }
        }
        idle(screen);
    }
}

// The key typed at this client's wait: the game takes it now, and it goes
// on the line behind those before it.
void OnlineHost::playAhead(int asked, std::string key) {
    ahead_.push_back(Ahead{log_.size() + ahead_.size(), asked, std::move(key), false});
    sendAhead();
    changed();
}

void OnlineHost::waitDelay(double units, const Screen& screen) {
    units_ += units;
    // The welcome's keys, and what the game does after the last of them
    // until it waits, are caught up on at speed 0.
    inner_.waitDelay(caughtUp_ > 0 && played_ <= caughtUp_ ? 0.0 : units, screen);
    pump();
}

void OnlineHost::chat(const std::string& text) {
    ClientMessage m;
    m.type = ClientMessage::Type::Chat;
    m.text = text;
    send(m);
}

void OnlineHost::takeOver(int seat) {
    ClientMessage m;
    m.type = ClientMessage::Type::Takeover;
    m.seat = seat;
    send(m);
}

}  // namespace vorx::online
