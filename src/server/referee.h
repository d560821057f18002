#pragma once
// The lockstep rules of a room, the same wherever they are checked: who
// holds which seat, whose key the game may take, and who types for a seat.
//
// - Seat 1 is the creator's. Joiners take the seat they ask for, if it is
//   free, or the next free one with a player in the match; a spectator
//   (watch, or no free seat with a player) holds seat 0. The match's
//   players are the first `players` seats (the game's own count of people):
//   a seat past them would never be asked for a key. Until the match's
//   names are typed the creator may still raise that count, so a seat asked
//   for by number is given up to `open` (see Room::join).
// - Every seat taken gets a secret token; only its SHA-256 is kept. A join
//   with the seat and its token takes the seat back (and ends a takeover).
// - The keys of a seat nobody has taken are the creator's to type, and so
//   are those of a gone player's seat that the creator has taken over.
// - A key enters the match only from the seat that types for the player
//   the game waits for, and only when it was sent with the game where the
//   room has it (after `accepted` keys); accepted keys are numbered from 1.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "online/messages.h"

namespace vorx::server {

class Referee {
public:
    struct Joined {
        int seat = 0;          // 0: a spectator
        std::string token;     // a new seat's secret, to be told to its holder only
        std::string refusal;   // why not, when the join is refused
    };

    // The creator takes seat 1.
    Joined create();
    // `players`: how many of the seats the match gives to people now;
    // `open`: up to which seat one asked for by number is given.
    Joined join(std::optional<int> seat, bool watch, const std::string& token, int players = online::kSeats,
                int open = online::kSeats);
    // A seat brought back from a room file, by its token's hash.
    void restoreSeat(int seat, std::string tokenHash);

    void setConnected(int seat, bool connected);
    // The creator takes over a gone player's seat; "" when done, else why not.
    std::string takeover(int bySeat, int seat);

    // The seat whose connection types for player `asked` (1..4).
    int typistOf(int asked) const;
    // Why a key from `seat` cannot enter the match, the game waiting for
    // player `asked` (0: the game has ended) after `accepted` keys, the key
    // sent after `at` of them; "" when it counts.
    std::string keyRefusal(int seat, int asked, std::uint64_t at, std::uint64_t accepted) const;

    bool taken(int seat) const { return !seats_.at(index(seat)).tokenHash.empty(); }
    bool connected(int seat) const { return seats_.at(index(seat)).connected; }
    bool takenOver(int seat) const { return seats_.at(index(seat)).takenOver; }
    const std::string& tokenHash(int seat) const { return seats_.at(index(seat)).tokenHash; }

private:
    struct Seat {
        std::string tokenHash;
        bool connected = false;
        bool takenOver = false;
    };
    static std::size_t index(int seat) { return static_cast<std::size_t>(seat); }
    Joined give(int seat);

    std::array<Seat, online::kSeats + 1> seats_;  // index 0 unused
};

}  // namespace vorx::server
