/*
 * Drives registerPlayers, which names the tanks and hands out their cash and health, by queuing
 * typed keys on the test host and then reading the game state. Tanks are handled in order from 1,
 * and three exact names change match-wide values on the way: Jackpot the starting cash, Ironskull
 * the starting health, Slayer the damage factor. Raised cash therefore reaches the tank that bears
 * the name and those after it, but not those before. The keys and the tank and human counts must
 * be in place before the call.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/keys.h"
#include "match/match.h"
#include "support/screen_text.h"
#include "support/test_game.h"

namespace vorx {
namespace {

// A name typed character by character and ended with Enter.
std::vector<std::string> typed(const std::string& text) {
    // Enter is always added, so an empty text is one key, Enter alone, which leaves the default
    // name.
    std::vector<std::string> keys;
    for (char c : text) keys.push_back(charKey(c));
    keys.push_back(charKey(kEnter));
    return keys;
}

void typeNames(test::TestGame& tg, const std::vector<std::string>& names) {
    for (const auto& n : names) {
        const std::vector<std::string> keys = typed(n);
        tg.host.pushKeys({keys.begin(), keys.end()});
    }
}

struct Expected {
    const char* name;
    int cash, health;
};

// The last three fields are the match-wide values after the call. They can differ from a tank's
// own: when player 2 of 3 is Jackpot, startCash ends at 20000 while tank 1 keeps 2000.
struct RegistrationCase {
    const char* what;
    int tanks, humans;
    std::vector<std::string> names;  // what players 1..humans type
    std::vector<Expected> expected;  // tanks 1..tanks
    int startCash, startHealth, damageFactor;
};

TEST(Registration, NamesCashAndHealth) {
    const std::vector<RegistrationCase> cases = {
        {"Enter only gives the default names", 4, 2, {"", ""},
         {{"Zubel", 2000, 100}, {"Quon", 2000, 100}, {"Ferrik", 2000, 100}, {"Tolva", 2000, 100}}, 2000, 100, 10},
        {"no people: nobody is asked", 3, 0, {}, {{"Zubel", 2000, 100}, {"Quon", 2000, 100}, {"Ferrik", 2000, 100}},
         2000, 100, 10},
        {"surrounding blanks are dropped", 2, 2, {"  Bob  ", " Al"}, {{"Bob", 2000, 100}, {"Al", 2000, 100}}, 2000,
         100, 10},
        {"Jackpot by player 2 of 3 pays players 2 and 3", 3, 3, {"Ann", "Jackpot", "Cy"},
         {{"Ann", 2000, 100}, {"Jackpot", 20000, 100}, {"Cy", 20000, 100}}, 20000, 100, 10},
        {"Ironskull by player 2 of 2", 2, 2, {"Al", "Ironskull"}, {{"Al", 2000, 100}, {"Ironskull", 2000, 250}}, 2000,
         250, 10},
        {"Slayer raises the damage factor", 2, 2, {"Slayer", ""}, {{"Slayer", 2000, 100}, {"Quon", 2000, 100}}, 2000,
         100, 50},
        {"15 characters are cut to 10", 2, 1, {"Abcdefghijklmno"}, {{"Abcdefghij", 2000, 100}, {"Quon", 2000, 100}},
         2000, 100, 10},
        {"a longer name that begins with a hidden-mode name does nothing", 3, 3,
         {"Jackpot12345", "Ironskull123", "SlayerSlayer"},
         {{"Jackpot123", 2000, 100}, {"Ironskull1", 2000, 100}, {"SlayerSlay", 2000, 100}}, 2000, 100, 10},
        {"other letter case does nothing", 3, 3, {"jackpot", "IRONSKULL", "slayer"},
         {{"jackpot", 2000, 100}, {"IRONSKULL", 2000, 100}, {"slayer", 2000, 100}}, 2000, 100, 10},
    };
    for (const RegistrationCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestGame tg;
        GameState& st = tg.state();
        st.settings.tankCount = static_cast<std::int16_t>(c.tanks);
        st.settings.humanCount = static_cast<std::int16_t>(c.humans);
        // Every tank starts dead, with wins and kills, so the zeros checked below must come from
        // registerPlayers and not from a fresh state.
        for (auto& t : st.tanks) {
            t.dead = 1;
            t.wins = 3;
            t.kills = 2;
        }
        typeNames(tg, c.names);
        registerPlayers(tg.game);
        // No key may be left over: a 15-character name still uses up all 15 keys and its Enter,
        // though only 10 characters are kept.
        EXPECT_EQ(tg.host.keysLeft(), 0u);
        EXPECT_EQ(st.startCash, c.startCash);
        EXPECT_EQ(st.startHealth, c.startHealth);
        EXPECT_EQ(st.damageFactor, c.damageFactor);
        for (int i = 1; i <= c.tanks; ++i) {
            SCOPED_TRACE(i);
            const Tank& t = st.tanks[static_cast<std::size_t>(i)];
            const Expected& e = c.expected[static_cast<std::size_t>(i - 1)];
            EXPECT_EQ(t.name, e.name);
            EXPECT_EQ(t.cash, e.cash);
            EXPECT_EQ(t.health, e.health);
            EXPECT_EQ(t.dead, 0);
            EXPECT_EQ(t.wins, 0);
            EXPECT_EQ(t.kills, 0);
        }
    }
}

TEST(Registration, ACommaAsksForTheNameAgain) {
    test::TestGame tg;
    // Three names are typed for two players: "a,b" is refused whole, so Cy goes to tank 1 and not
    // to tank 2.
    typeNames(tg, {"a,b", "Cy", "Di"});
    registerPlayers(tg.game);
    EXPECT_EQ(tg.state().tanks[1].name, "Cy");
    EXPECT_EQ(tg.state().tanks[2].name, "Di");
}

// A second match in the same run: startCash and startHealth start again from
// 2000 and 100, the damage factor of a Slayer stays, and the computer tanks
// keep the names of the match before, which are tested again.
TEST(Registration, SecondMatchKeepsSlayerAndOldNames) {
    test::TestGame tg;
    GameState& st = tg.state();
    st.settings.tankCount = 4;
    st.settings.humanCount = 4;
    typeNames(tg, {"Slayer", "Ironskull", "Bo", "Jackpot"});
    registerPlayers(tg.game);
    ASSERT_EQ(st.damageFactor, 50);
    ASSERT_EQ(st.tanks[4].cash, 20000);

    // Tanks 3 and 4 now belong to the computer, and nobody types over Bo and Jackpot. Cash is 2000
    // again for tanks 1 to 3 and goes to 20000 when tank 4's old name is tested.
    st.settings.humanCount = 2;
    typeNames(tg, {"Ann", "Cy"});
    registerPlayers(tg.game);
    EXPECT_EQ(st.damageFactor, 50);
    EXPECT_EQ(st.startHealth, 100);
    EXPECT_EQ(st.startCash, 20000);  // tank 4 is still called Jackpot
    const std::vector<Expected> expected = {{"Ann", 2000, 100}, {"Cy", 2000, 100}, {"Bo", 2000, 100}, {"Jackpot", 20000, 100}};
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const Tank& t = st.tanks[static_cast<std::size_t>(i)];
        EXPECT_EQ(t.name, expected[static_cast<std::size_t>(i - 1)].name);
        EXPECT_EQ(t.cash, expected[static_cast<std::size_t>(i - 1)].cash);
        EXPECT_EQ(t.health, expected[static_cast<std::size_t>(i - 1)].health);
    }

    // With Di typed over Jackpot no cash name is left and startCash stays at 2000, while the
    // factor is still 50 from the first match.
    st.settings.humanCount = 4;
    typeNames(tg, {"Ann", "Cy", "Bo", "Di"});
    registerPlayers(tg.game);
    EXPECT_EQ(st.damageFactor, 50);
    EXPECT_EQ(st.startCash, 2000);
    EXPECT_EQ(st.tanks[4].cash, 2000);
}

// One text row, cell by cell: set glyph pixels in the colour, all others 0.
void expectRow(const Screen& s, int row, const std::string& text, int colour) {
    EXPECT_TRUE(test::showsText(s, row, 1, test::fullRow(text), colour));
}

TEST(Registration, PromptsOnRowFive) {
    test::TestGame tg;
    std::vector<Screen> seen;
    KeyList keys;
    for (const auto& k : typed("Bob")) keys.push_back(k);
    for (const auto& k : typed("")) keys.push_back(k);
    // One screen is kept per key wait. The keys are B, o, b, Enter, Enter, so the last screen is
    // player 2's prompt and the one before it shows Bob complete, with its Enter still to come.
    tg.host.onKeyWait = [&] { seen.push_back(tg.screen()); };
    tg.host.feedKeys(keys);
    fillBox(tg.screen(), 0, 0, 319, 199, 9);  // the screen is cleared first
    registerPlayers(tg.game);
    ASSERT_GE(seen.size(), 2u);
    // Before player 1's Enter: the name typed from column 12.
    const Screen& first = seen[seen.size() - 2];
    expectRow(first, 4, "Enter your name", 15);
    expectRow(first, 5, "Player 1 : Bob", 15);
    // Player 2's prompt on the cleared row.
    const Screen& second = seen.back();
    expectRow(second, 4, "Enter your name", 15);
    // A Bob left over from the first prompt would fail here, as the whole row is compared.
    expectRow(second, 5, "Player 2 : ", 15);
    for (int row : {1, 2, 3, 6, 7, 8, 25}) expectRow(second, row, "", 15);
    EXPECT_EQ(tg.state().tanks[1].name, "Bob");
    EXPECT_EQ(tg.state().tanks[2].name, "Quon");
}

}  // namespace
}  // namespace vorx
