#include "online/online_host.h"

#include <algorithm>

#include "online/lockstep_digest.h"

namespace vorx::online {

namespace {

// The pause before the n-th attempt in a row to open the line again.
std::chrono::milliseconds backOff(int attempt) {
    if (attempt <= 1) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::min(8000, 250 << std::min(attempt - 2, 5)));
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
    lastNews_ = lineLost_ = Clock::now();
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
    if (onStatus) onStatus();
}

void OnlineHost::send(const ClientMessage& m) {
    std::string frame = writeClientMessage(m);
    if (!frame.empty()) transport_.send(frame);
}

void OnlineHost::keepLine() {
    if (failed_) return;
    switch (transport_.state()) {
    case Transport::State::Connecting: return;
    case Transport::State::Closed:
        if (joinSent_ || status_.connected) {
            joinSent_ = false;
            if (status_.connected) lineLost_ = Clock::now();
            status_.connected = false;
            if (welcomed_) status_.line = Line::Reconnecting;
            // The key may never have reached the room: the welcome of the
            // rejoin tells whether it must go again.
            if (inFlight_) inFlight_->onLine = false;
            changed();
        }
        if (options_.reconnectForSeconds > 0.0 &&
            Clock::now() - lineLost_ > std::chrono::duration<double>(options_.reconnectForSeconds)) {
            // No more attempts. The edge tells of it, and ends its run or
            // not (the runner and the window end theirs: OnlineGaveUp).
            failed_ = true;
            status_.line = Line::GaveUp;
            return changed();
        }
        if (Clock::now() < nextAttempt_) return;
        ++attempts_;
        nextAttempt_ = Clock::now() + backOff(attempts_ + 1);
        transport_.connect();
        return;
    case Transport::State::Open:
        if (joinSent_) return;
        joinSent_ = true;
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
        return;
    }
}

void OnlineHost::pump() {
    keepLine();
    while (std::optional<std::string> frame = transport_.receive()) {
        MessageRead<ServerMessage> read = readServerMessage(*frame);
        // A server that speaks otherwise is not one to play with; its
        // frame is dropped and the line goes on.
        if (read.message) handle(std::move(*read.message));
    }
}

void OnlineHost::handle(ServerMessage m) {
    switch (m.type) {
    case ServerMessage::Type::Welcome: {
        const bool first = !welcomed_;
        welcomed_ = true;
        attempts_ = 0;
        status_.room = m.room;
        status_.link = m.link;
        status_.seat = m.seat;
        status_.connected = true;
        status_.line = Line::Connected;
        status_.error.clear();
        if (!m.token.empty()) token_ = m.token;
        // The log as the server has it is the room's. Ours must be the
        // start of it, else (or when told we are out of step) the run
        // starts again from the log.
        bool agrees = !outOfStep_ && (!seed_ || *seed_ == m.seed) && m.keys.size() >= played_ &&
                      std::equal(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(std::min(log_.size(), m.keys.size())),
                                 m.keys.begin());
        seed_ = m.seed;
        log_ = std::move(m.keys);
        lastNews_ = Clock::now();
        // What came while the line was down is caught up on too.
        caughtUp_ = std::max<std::uint64_t>(caughtUp_, log_.size());
        // A key left from a closed line that the room took (its echo was
        // lost), or whose place someone else's key took, is gone for good:
        // sent again, it would come twice or later than it was typed.
        if (inFlight_ && !inFlight_->onLine && log_.size() != inFlight_->at) inFlight_.reset();
        changed();
        if (!first && !agrees) restart();
        return;
    }
    case ServerMessage::Type::Key:
        if (m.n == log_.size() + 1) {
            log_.emplace_back(m.seat, std::move(m.key));
            lastNews_ = Clock::now();
            // Ours or not, the key at the count ours was sent at is in.
            inFlight_.reset();
            changed();
        } else if (m.n > log_.size() + 1) {
            // A key went missing on the way: the whole log again.
            ClientMessage r;
            r.type = ClientMessage::Type::Resync;
            send(r);
        }
        return;
    case ServerMessage::Type::Refused:
        if (inFlight_ && inFlight_->at == m.at) inFlight_.reset();
        if (onRefused) onRefused(m.at, m.seat, m.reason);
        return;
    case ServerMessage::Type::Presence:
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
        return;
    }
}

void OnlineHost::restart() {
    outOfStep_ = false;
    played_ = 0;
    units_ = 0.0;
    caughtUp_ = log_.size();
    turnEnded_ = false;
    // A key sent before the news came is still on its way: its echo (or
    // its refusal) ends the wait for it, so no second key races it.
    lastSentAt_.reset();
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

void OnlineHost::sendCheckIfDue() {
    if (!turnEnded_ || !game_) return;
    turnEnded_ = false;
    // The turns of a catch-up are the room's past: the server keeps only
    // its latest digests, and hundreds of checks at once would be a flood.
    // The first live turn is checked.
    if (played_ < caughtUp_) return;
    ClientMessage c;
    c.type = ClientMessage::Type::Check;
    c.n = played_;
    c.digest = lockstepDigest(*game_, units_);
    send(c);
}

bool OnlineHost::typesFor(int asked) const {
    if (status_.seat <= 0 || asked < 1 || asked > kSeats) return false;
    const SeatPresence* p = nullptr;
    for (const SeatPresence& s : status_.seats)
        if (s.seat == asked) p = &s;
    if (status_.seat == asked) return !(p && p->takenOver);
    return status_.seat == 1 && (!p || !p->taken || p->takenOver);
}

std::string OnlineHost::takeKey() {
    pump();
    // The keyboard's keys reach the game only as the server's echo.
    if (halted_ || played_ >= log_.size()) return "";
    // Keys typed while the game plays someone else's key (or catches up)
    // were typed at no wait of ours; those typed ahead during our own go on.
    if (lastSentAt_ != played_)
        while (!inner_.takeKey().empty()) {
        }
    sendCheckIfDue();
    std::string key = log_[played_].second;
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
        if (!halted_ && played_ < log_.size()) return;
        // Keys typed while catching up, or at someone else's wait, do not
        // count; at this client's wait the next one typed is sent.
        const bool mine = welcomed_ && status_.connected && typesFor(asked);
        if (!mine) {
            while (!inner_.takeKey().empty()) {
            }
            // Back in the room, and the wait is no longer this client's
            // (its seat went to another typist): the kept key was typed for
            // a wait that is not ours now.
            if (inFlight_ && !inFlight_->onLine && status_.connected) inFlight_.reset();
            if (options_.lingerSeconds > 0.0 && status_.connected &&
                Clock::now() - lastNews_ > std::chrono::duration<double>(options_.lingerSeconds))
                throw HostStop{StopReason::WaitingForKey};
        } else if (inFlight_ && !inFlight_->onLine) {
            // Back on a line at the wait the key was typed at, the room
            // still without it: it goes again, before any new key.
            if (inFlight_->at == played_ && inFlight_->at == log_.size()) sendKey(inFlight_->at, inFlight_->key);
            else inFlight_.reset();
            continue;
        } else if (!inFlight_) {
            std::string key = inner_.takeKey();
            if (!key.empty()) {
                sendKey(played_, key);
                continue;
            }
            if (options_.endWhenOutOfKeys) {
                inner_.waitForKey(screen, asked);  // the runner's host ends the run here
                continue;
            }
        }
        idle(screen);
    }
}

void OnlineHost::sendKey(std::uint64_t at, const std::string& key) {
    ClientMessage m;
    m.type = ClientMessage::Type::Key;
    m.key = key;
    m.at = at;
    inFlight_ = InFlight{at, key, true};
    lastSentAt_ = at;
    send(m);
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
