#include "core/colours.h"
#include "core/text_input.h"
#include "match/match.h"

namespace vorx {

namespace {

constexpr std::size_t kNameLength = 10;

}  // namespace

// Every match starts here. The hidden-mode names are tested on the name as
// typed, before it is cut to ten characters, and startCash and startHealth
// carry on from tank to tank: a "Jackpot" pays its own tank and every tank
// after it. damageFactor is never reset here, so a "Slayer" lasts the run.
void registerPlayers(Game& g) {
    GameState& st = g.state;
    Screen& s = g.screen;
    st.startCash = 2000;
    st.startHealth = 100;
    clearScreen(s);
    setColour(s, kWhite);
    locate(s, 4, 1);
    printText(s, "Enter your name", true);
    for (int i = 1; i <= st.settings.humanCount; ++i) {
        clearTextRow(s, 5);
        locate(s, 5, 1);
        printText(s, "Player", false);
        printNumber(s, i, false);
        printText(s, ": ", false);
        st.tanks[static_cast<std::size_t>(i)].name = inputLine(g, "", i);
    }
    for (int i = 1; i <= st.settings.tankCount; ++i) {
        Tank& t = st.tanks[static_cast<std::size_t>(i)];
        if (t.name.empty()) t.name = t.defaultName;
        if (t.name == "Jackpot") st.startCash = 20000;
        if (t.name == "Slayer") st.damageFactor = 50;
        if (t.name == "Ironskull") st.startHealth = 250;
        t.name = t.name.substr(0, kNameLength);
        t.cash = st.startCash;
        t.health = st.startHealth;
        t.dead = kAlive;
        t.wins = 0;
        t.kills = 0;
    }
}

}  // namespace vorx
