// The room's rules: seats, tokens, takeovers, who types, which key counts.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "server/referee.h"
#include "server/tls/secrets.h"

namespace vorx::server {

using online::isToken;
namespace {

// The steps share one Referee and build on each other: seats fill in the order 1, 3, 2, 4, and the
// refusals further down need them all held. A join moved or added in between changes what the
// later ones are given.
TEST(Referee, SeatsTokensAndSpectators) {
    Referee r;
    Referee::Joined creator = r.create();
    EXPECT_EQ(creator.seat, 1);
    EXPECT_TRUE(isToken(creator.token));
    EXPECT_EQ(r.tokenHash(1), sha256Hex(creator.token)) << "only the hash is kept";

    // Seat 3 is taken by number before anyone joins without one, so the two joins that follow must
    // get 2 and then 4, stepping over it.
    Referee::Joined third = r.join(3, false, "");
    EXPECT_EQ(third.seat, 3);
    EXPECT_EQ(r.join(std::nullopt, false, "").seat, 2) << "the next free seat";
    EXPECT_EQ(r.join(std::nullopt, false, "").seat, 4);
    Referee::Joined late = r.join(std::nullopt, false, "");
    EXPECT_EQ(late.seat, 0) << "no free seat: a spectator";
    // Seat 0 alone does not tell a watcher from a refused join, since a refusal gives 0 too; the
    // empty refusal text does.
    EXPECT_TRUE(late.refusal.empty());
    EXPECT_TRUE(late.token.empty());
    EXPECT_EQ(r.join(std::nullopt, true, "").seat, 0);

    // With no token a held seat is "taken"; with a token that is not its own the answer is "wrong
    // token", even when that token opens another seat, as the creator's does.
    EXPECT_NE(r.join(3, false, "").refusal.find("seat 3 is taken"), std::string::npos);
    EXPECT_NE(r.join(3, false, creator.token).refusal.find("wrong token"), std::string::npos);
    EXPECT_NE(r.join(1, false, std::string(32, '0')).refusal.find("wrong token"), std::string::npos);
    Referee::Joined back = r.join(3, false, third.token);
    EXPECT_EQ(back.seat, 3);
    EXPECT_TRUE(back.token.empty()) << "a rejoin keeps its token";
    EXPECT_NE(r.join(9, false, "").refusal.find("no seat 9"), std::string::npos);

    // Every token is new.
    std::set<std::string> tokens;
    // The set drops duplicates, so its size reaches 50 only if no two secrets are equal.
    for (int i = 0; i < 50; ++i) tokens.insert(newSecret(16));
    EXPECT_EQ(tokens.size(), 50u);
}

TEST(Referee, OnlySeatsWithAPlayerInTheMatchAreGiven) {
    // A match of two people: a third joiner watches; seat 3 by number is
    // given while the count may still rise (open = 4), and refused with
    // what can be done once it may not.
    struct Case {
        std::optional<int> seat;
        int players, open;
        int gets;              // the seat given, 0 a watcher
        const char* refusal;  // "" when none
    };
    // Seats 1 and 2 are held in each row. Without a number the next free seat is 3, which is given
    // when players is 3 but leaves a watcher when it is 2. A seat asked for by number is measured
    // against open instead: 3 is given with open at 4 and refused with open at 2.
    const Case cases[] = {
        {std::nullopt, 2, 4, 0, ""},
        {std::nullopt, 3, 3, 3, ""},
        {std::nullopt, 1, 4, 0, ""},
        {3, 2, 4, 3, ""},
        {3, 2, 2, 0, "seat 3 has no player in this match: you can watch, or ask the room's creator"},
        {4, 3, 3, 0, "seat 4 has no player"},
        {2, 2, 2, 0, "seat 2 is taken: you can watch, or ask its player for the seat's own link"},
    };
    for (const Case& c : cases) {
        // Each row needs its own Referee, or a seat 3 given in one row would be taken in the next.
        Referee r;
        r.create();
        Referee::Joined two = r.join(2, false, "");
        ASSERT_EQ(two.seat, 2);
        Referee::Joined j = r.join(c.seat, false, "", c.players, c.open);
        const std::string what = (c.seat ? "seat " + std::to_string(*c.seat) : std::string("any seat")) + " of " +
                                 std::to_string(c.players);
        EXPECT_EQ(j.seat, c.gets) << what;
        // An empty expectation demands no refusal at all; otherwise the text need only contain the
        // expected part.
        if (*c.refusal) EXPECT_NE(j.refusal.find(c.refusal), std::string::npos) << what << ": " << j.refusal;
        else EXPECT_EQ(j.refusal, "") << what;
        // A seat's holder always comes back, whatever the count is now.
        EXPECT_EQ(r.join(2, false, two.token, 1, 1).seat, 2) << what;
    }
}

TEST(Referee, TakeoverLastsUntilThePlayerComesBack) {
    Referee r;
    r.create();
    Referee::Joined two = r.join(2, false, "");
    r.setConnected(1, true);
    r.setConnected(2, true);
    EXPECT_EQ(r.typistOf(2), 2);
    EXPECT_EQ(r.typistOf(3), 1) << "a seat nobody took is the creator's to type";
    // The first argument is the seat that asks, the second the seat it wants; a refusal comes back
    // as text and success as "".
    EXPECT_NE(r.takeover(1, 2).find("still connected"), std::string::npos);
    r.setConnected(2, false);
    EXPECT_NE(r.takeover(2, 2).find("only the room's creator"), std::string::npos);
    EXPECT_NE(r.takeover(1, 3).find("is free"), std::string::npos);
    EXPECT_NE(r.takeover(1, 1).find("no seat 1"), std::string::npos);
    EXPECT_EQ(r.takeover(1, 2), "");
    EXPECT_TRUE(r.takenOver(2));
    EXPECT_EQ(r.typistOf(2), 1);
    // Rejoining with the token ends the takeover by itself, with no setConnected call for seat 2
    // in between.
    EXPECT_EQ(r.join(2, false, two.token).seat, 2);
    EXPECT_FALSE(r.takenOver(2));
    EXPECT_EQ(r.typistOf(2), 2);
}

TEST(Referee, OnlyTheAskedSeatsKeyAtTheRoomsCountEntersTheMatch) {
    Referee r;
    r.create();
    r.join(2, false, "");
    struct Case {
        // seat is the sender, 0 for a spectator; asked is the seat whose key the game waits for, 0
        // once the match has ended.
        int seat, asked;
        // The sender's count must equal the room's exactly: with 5 accepted, a key sent at 4 or at
        // 6 is refused.
        std::uint64_t at, accepted;
        const char* why;  // "" when the key counts
    };
    const Case cases[] = {
        {2, 2, 5, 5, ""},
        {1, 1, 0, 0, ""},
        {1, 3, 7, 7, ""},  // seat 3 is nobody's: the creator types
        {1, 2, 5, 5, "waits for seat 2's key"},
        {2, 1, 5, 5, "waits for seat 1's key"},
        {2, 3, 5, 5, "(typed by seat 1)"},
        {0, 1, 5, 5, "spectator"},
        {2, 0, 5, 5, "ended"},
        {2, 2, 4, 5, "sent at key 4, the game is at key 5"},
        {2, 2, 6, 5, "sent at key 6"},
    };
    for (const Case& c : cases) {
        std::string why = r.keyRefusal(c.seat, c.asked, c.at, c.accepted);
        // Made a std::string so that the characters are compared, not two pointers.
        if (std::string(c.why).empty())
            EXPECT_EQ(why, "") << c.seat << " " << c.asked;
        else
            EXPECT_NE(why.find(c.why), std::string::npos) << c.seat << " " << c.asked << ": " << why;
    }
}

}  // namespace
}  // namespace vorx::server
