/*
 * Keeps a room's seat table and answers questions from it. Joins and restored rooms fill the
 * seats, connection changes and takeovers set their flags, and the key check reads both to decide
 * who may type. Refusals come back as text, empty meaning yes. Nothing here locks, so callers must
 * take turns.
 */
#include "server/referee.h"

#include <algorithm>

#include "server/tls/secrets.h"

namespace vorx::server {

using online::kSeats;

Referee::Joined Referee::give(int seat) {
    Joined j;
    j.seat = seat;
    j.token = newSecret(16);
    // Replacing the whole entry also clears both flags. The token itself leaves in the result and
    // cannot be recovered from the hash.
    seats_[index(seat)] = {sha256Hex(j.token), false, false};
    return j;
}

Referee::Joined Referee::create() { return give(1); }

Referee::Joined Referee::join(std::optional<int> seat, bool watch, const std::string& token, int players,
                              int open) {
    Joined j;
    if (watch) return j;
    // Checked before any use as an index, since the seat number comes from the client.
    if (seat && (*seat < 1 || *seat > kSeats)) {
        j.refusal = "there is no seat " + std::to_string(*seat);
        return j;
    }
    if (seat && !token.empty()) {
        Seat& s = seats_[index(*seat)];
        // A free seat has no hash, so a token sent for one is refused rather than claiming it.
        if (s.tokenHash.empty() || !sameSecret(sha256Hex(token), s.tokenHash)) {
            j.refusal = "wrong token for seat " + std::to_string(*seat);
            return j;
        }
        // Back in the seat: a takeover ends.
        s.takenOver = false;
        j.seat = *seat;
        return j;
    }
    if (seat) {
        if (taken(*seat)) {
            j.refusal = "seat " + std::to_string(*seat) +
                        " is taken: you can watch, or ask its player for the seat's own link";
            return j;
        }
        // With players 2 and open 4, seat 4 is given; once both are 2, seat 3 is refused.
        if (*seat > std::max(players, open)) {
            j.refusal = "seat " + std::to_string(*seat) + " has no player in this match: you can watch, " +
                        "or ask the room's creator for more players";
            return j;
        }
        return give(*seat);
    }
    // Starts at 2 because seat 1 is the creator's. Only players counts here: open never widens an
    // automatic choice.
    for (int s = 2; s <= std::min(players, kSeats); ++s)
        if (!taken(s)) return give(s);
    return j;  // every seat with a player is taken: a spectator
}

void Referee::restoreSeat(int seat, std::string tokenHash) { seats_[index(seat)] = {std::move(tokenHash), false, false}; }

void Referee::setConnected(int seat, bool connected) {
    if (seat >= 1 && seat <= kSeats) seats_[index(seat)].connected = connected;
}

std::string Referee::takeover(int bySeat, int seat) {
    if (bySeat != 1) return "only the room's creator may take a seat over";
    if (seat < 2 || seat > kSeats) return "there is no seat " + std::to_string(seat) + " to take over";
    Seat& s = seats_[index(seat)];
    if (s.tokenHash.empty()) return "seat " + std::to_string(seat) + " is free: its keys are yours already";
    if (s.connected) return "seat " + std::to_string(seat) + "'s player is still connected";
    // Lasts until the holder rejoins with the seat's token; connecting alone does not clear it.
    s.takenOver = true;
    return "";
}

int Referee::typistOf(int asked) const {
    if (asked < 1 || asked > kSeats) return 1;
    const Seat& s = seats_[index(asked)];
    // If the game asks for seat 3 and it is free or taken over, the answer is 1; otherwise it is
    // 3.
    return s.tokenHash.empty() || s.takenOver ? 1 : asked;
}

std::string Referee::keyRefusal(int seat, int asked, std::uint64_t at, std::uint64_t accepted) const {
    if (seat == 0) return "a spectator cannot type";
    if (asked == 0) return "the game has ended";
    const int typist = typistOf(asked);
    if (seat != typist)
        return "the game waits for seat " + std::to_string(asked) + "'s key" +
               (typist != asked ? " (typed by seat 1)" : "");
    // With 8 keys accepted, a key sent at 7 is refused, so a repeated or late key cannot answer a
    // later question.
    if (at != accepted)
        return "the key was sent at key " + std::to_string(at) + ", the game is at key " + std::to_string(accepted);
    return "";
}

}  // namespace vorx::server
