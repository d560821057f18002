#pragma once
// A room server in memory for the online host's tests: it keeps the
// protocol and the referee's rules as the real server does, and knows
// whose key the game waits for by playing its log through the runner each
// time (slow, but plain to check). Clients run on threads of their own,
// each on a Line to the room; the room answers on the sender's thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/script/script_runner.h"
#include "online/lockstep_digest.h"
#include "online/messages.h"
#include "server/referee.h"
#include "online/transport.h"
#include "shell/shell.h"

namespace vorx::online::test {

class TestRoom {
public:
    static constexpr const char* kCode = "0123456789abcdef";

    explicit TestRoom(std::uint32_t seed) : seed_(seed) {}

    class Line : public Transport {
    public:
        explicit Line(TestRoom& room) : room_(room) {}
        void connect() override {
            std::lock_guard lock(room_.mutex_);
            ++connects;
            open_ = !refuseConnects;
        }
        State state() const override {
            std::lock_guard lock(room_.mutex_);
            return open_ ? State::Open : State::Closed;
        }
        void send(const std::string& frame) override {
            std::function<void()> after;
            {
                std::lock_guard lock(room_.mutex_);
                if (!open_) return;
                MessageRead<ClientMessage> read = readClientMessage(frame);
                const bool key = read.message && read.message->type == ClientMessage::Type::Key;
                if (key) keysSent.emplace_back(read.message->at, read.message->key);
                const bool breaks = key && static_cast<int>(keysSent.size()) == breakAtKey;
                if (!breaks || frameArrives) room_.receive(*this, frame);
                if (breaks) {
                    breakLocked();
                    after = std::move(meanwhile);
                }
            }
            if (after) after();
        }
        std::optional<std::string> receive() override {
            std::lock_guard lock(room_.mutex_);
            if (inbox_.empty()) return std::nullopt;
            std::string f = std::move(inbox_.front());
            inbox_.pop_front();
            return f;
        }
        // A real wait for frames, bounded: no test may hang.
        void idle(Host&, const Screen&) override {
            std::unique_lock lock(room_.mutex_);
            room_.arrived_.wait_for(lock, std::chrono::milliseconds(2), [&] { return !inbox_.empty(); });
            if (std::chrono::steady_clock::now() > deadline) throw HostStop{StopReason::Budget};
        }
        // The line breaks: the room forgets the connection.
        void drop() {
            std::lock_guard lock(room_.mutex_);
            breakLocked();
        }

        // Every key frame the client handed this line, (at, key), whether
        // the room got it or not.
        std::vector<std::pair<std::uint64_t, std::string>> keysSent;
        // The line breaks as the client sends its `breakAtKey`-th key frame
        // (from 1): the frame is lost on the way, or, with `frameArrives`,
        // the room takes it and what it answers is lost. `meanwhile` runs
        // next, before the client can be back.
        int breakAtKey = 0;
        bool frameArrives = false;
        std::function<void()> meanwhile;

        int connects = 0;
        std::atomic<bool> refuseConnects{false};
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);

    private:
        friend class TestRoom;
        void breakLocked() {
            open_ = false;
            inbox_.clear();
            room_.leave(*this);
        }
        TestRoom& room_;
        bool open_ = false;
        std::deque<std::string> inbox_;
    };

    std::unique_ptr<Line> line() { return std::make_unique<Line>(*this); }

    std::vector<std::pair<int, std::string>> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    KeyList keys() const {
        KeyList k;
        for (const auto& [seat, key] : log()) k.push_back(key);
        return k;
    }
    int members() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(members_.size());
    }
    // Every key frame each seat sent, accepted or not.
    std::map<int, int> keyFrames() const {
        std::lock_guard lock(mutex_);
        return keyFrames_;
    }
    int refusals() const {
        std::lock_guard lock(mutex_);
        return refusals_;
    }
    int desyncs() const {
        std::lock_guard lock(mutex_);
        return desyncs_;
    }
    int checks() const {
        std::lock_guard lock(mutex_);
        return checks_;
    }

    // The creator takes over the seat of a player who is gone and types
    // `key` for it, as the creator's client would after `takeover`; false
    // when the room would not take it. The creator's client is not told of
    // the takeover (else it would type the seat's next keys itself): the
    // player's rejoin ends it.
    bool typeForGoneSeat(int seat, const std::string& key) {
        std::lock_guard lock(mutex_);
        if (!referee_.takeover(1, seat).empty()) return false;
        if (!referee_.keyRefusal(1, play().asked, log_.size(), log_.size()).empty()) return false;
        accept(key, false);
        return true;
    }
    // The next key frame from `seat` is refused, however right it is, as a
    // server may refuse for reasons of its own.
    void refuseNextKeyFrom(int seat) {
        std::lock_guard lock(mutex_);
        refuseNext_[seat] = true;
    }

private:
    // What the room's own game shows after the log: whose key it waits
    // for and the digest it had at the first key wait after each turn.
    struct Game_ {
        int asked = 0;
        std::map<std::uint64_t, std::string> digests;
    };
    Game_ play() const {
        Game_ out;
        ScriptOptions o;
        o.seed = seed_;
        KeyList keys;
        for (const auto& [seat, key] : log_) keys.push_back(key);
        o.program = [&](Game& g) {
            auto& host = static_cast<HeadlessHost&>(g.host);
            host.feedKeys(keys);
            bool turnEnded = false;
            g.afterTurn = [&] { turnEnded = true; };
            host.onKeyWait = [&] {
                out.asked = host.asked();
                if (turnEnded) out.digests[host.keysTaken()] = lockstepDigest(g, host.unitsWaited());
                turnEnded = false;
            };
            runProgram(g);
        };
        if (runScript(o)->ended == RunEnd::ProgramEnd) out.asked = 0;
        return out;
    }

    void to(Line& line, const ServerMessage& m) {
        line.inbox_.push_back(writeServerMessage(m));
        arrived_.notify_all();
    }
    void toAll(const ServerMessage& m) {
        for (auto& [line, seat] : members_) to(*line, m);
    }
    ServerMessage welcome(int seat, const std::string& token) const {
        ServerMessage w;
        w.type = ServerMessage::Type::Welcome;
        w.room = kCode;
        w.link = std::string("http://127.0.0.1:1/?room=") + kCode;
        w.seat = seat;
        w.token = token;
        w.seed = seed_;
        w.keys = log_;
        return w;
    }
    void presence() {
        ServerMessage p;
        p.type = ServerMessage::Type::Presence;
        p.asked = play().asked;
        for (int s = 1; s <= kSeats; ++s)
            p.seats.push_back({s, "P" + std::to_string(s), referee_.taken(s), referee_.connected(s), referee_.takenOver(s)});
        for (auto& [line, seat] : members_) p.watchers += seat == 0;
        toAll(p);
    }
    void error(Line& line, const std::string& reason) {
        ServerMessage e;
        e.type = ServerMessage::Type::Error;
        e.reason = reason;
        to(line, e);
    }
    void leave(Line& line) {
        auto it = members_.find(&line);
        if (it == members_.end()) return;
        referee_.setConnected(it->second, false);
        members_.erase(it);
        presence();
    }

    // A key enters the match: numbered, logged, and sent to everyone.
    void accept(const std::string& key, bool tellPresence) {
        const int asked = play().asked;
        log_.emplace_back(asked, key);
        ServerMessage k;
        k.type = ServerMessage::Type::Key;
        k.n = log_.size();
        k.seat = asked;
        k.key = key;
        toAll(k);
        if (tellPresence) presence();
    }

    void receive(Line& line, const std::string& frame) {
        MessageRead<ClientMessage> read = readClientMessage(frame);
        if (!read.message) return error(line, read.error);
        const ClientMessage& m = *read.message;
        auto member = members_.find(&line);
        if (m.type == ClientMessage::Type::Create || m.type == ClientMessage::Type::Join) {
            if (member != members_.end()) return error(line, "already in the room");
            server::Referee::Joined j;
            if (m.type == ClientMessage::Type::Create) {
                if (created_) return error(line, "this test room is made once");
                created_ = true;
                j = referee_.create();
            } else {
                if (m.room != kCode) return error(line, "no such room");
                j = referee_.join(m.seat, m.watch, m.token);
                if (!j.refusal.empty()) return error(line, j.refusal);
            }
            members_[&line] = j.seat;
            referee_.setConnected(j.seat, true);
            to(line, welcome(j.seat, j.token));
            return presence();
        }
        if (member == members_.end()) return error(line, "join a room first");
        const int seat = member->second;
        switch (m.type) {
        case ClientMessage::Type::Key: {
            ++keyFrames_[seat];
            std::string why = referee_.keyRefusal(seat, play().asked, m.at, log_.size());
            if (why.empty() && refuseNext_[seat]) why = "the room is busy";
            refuseNext_[seat] = false;
            if (!why.empty()) {
                ++refusals_;
                ServerMessage r;
                r.type = ServerMessage::Type::Refused;
                r.at = m.at;
                r.seat = seat;
                r.reason = why;
                return to(line, r);
            }
            return accept(m.key, true);
        }
        case ClientMessage::Type::Check: {
            ++checks_;
            Game_ g = play();
            auto it = g.digests.find(m.n);
            if (it == g.digests.end() || it->second == m.digest) return;
            ++desyncs_;
            ServerMessage d;
            d.type = ServerMessage::Type::Desync;
            d.n = m.n;
            to(line, d);
            return to(line, welcome(seat, ""));
        }
        case ClientMessage::Type::Resync: return to(line, welcome(seat, ""));
        case ClientMessage::Type::Takeover: {
            std::string why = referee_.takeover(seat, *m.seat);
            if (!why.empty()) return error(line, why);
            return presence();
        }
        case ClientMessage::Type::Chat: {
            ServerMessage c;
            c.type = ServerMessage::Type::Chat;
            c.seat = seat;
            c.name = "P" + std::to_string(seat);
            c.text = m.text;
            return toAll(c);
        }
        default: return error(line, "not now");
        }
    }

    const std::uint32_t seed_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    server::Referee referee_;
    bool created_ = false;
    std::vector<std::pair<int, std::string>> log_;
    std::map<Line*, int> members_;
    std::map<int, int> keyFrames_;
    std::map<int, bool> refuseNext_;
    int refusals_ = 0, desyncs_ = 0, checks_ = 0;
};

}  // namespace vorx::online::test
