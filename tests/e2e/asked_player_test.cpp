// Every key wait names the player the key belongs to. An online room lets
// only that player's key through, so a wrong name would hand one person's
// turn to another. The recorded matches are played one key at a time, and
// at every wait the player named is checked against what the screen shows
// the people at the keyboard: whose name is being asked for, whose weapon
// line (in the tank's own bright colour) is up, or a screen that is the
// first player's.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "host/script/script_runner.h"
#include "match_driver.h"
#include "shell/shell.h"
#include "support/screen_text.h"
#include "weapons/weapon_table.h"

namespace vorx {
namespace {

namespace fs = std::filesystem;
using test::Cell;
using test::readCell;
using test::rowText;

// What a screen at a key wait is, and whose key it asks for according to
// the screen alone; 0 when the screen does not tell.
struct Reading {
    std::string what;
    int player = 0;
};

// The colour of the first inked cell of a row, -1 when the row is blank.
int inkOf(const Screen& s, int row) {
    for (int c = 1; c <= kTextColumns; ++c)
        if (Cell cell = readCell(s, row, c); cell.ch != ' ') return cell.colour;
    return -1;
}

bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

Reading read(const Screen& s, const GameState& st) {
    if (tools::titleShowing(s)) return {"title", kFirstPlayer};
    if (startsWith(rowText(s, 1), "O P T I O N S")) return {"options", kFirstPlayer};
    if (startsWith(rowText(s, 4), "Enter your name")) {
        // "Player", the number (with its sign blank), ": " and the name
        // typed so far.
        std::string row = rowText(s, 5);
        std::size_t digit = row.find_first_not_of(' ', 6);
        if (startsWith(row, "Player") && digit != std::string::npos && row[digit] >= '1' && row[digit] <= '4')
            return {"registration", row[digit] - '0'};
        return {"registration", 0};
    }
    std::string row1 = rowText(s, 1), row2 = rowText(s, 2);
    if (row2.find("Press any key to start...") != std::string::npos) return {"round prompt", kFirstPlayer};
    if (row2.find(" wins the round!") != std::string::npos || row2.find("It's a draw!") != std::string::npos)
        return {"round end", kFirstPlayer};
    if (rowText(s, 8).find(" wins the game!") != std::string::npos) return {"match end", kFirstPlayer};
    if (startsWith(row1, "Select weapon") || startsWith(row1, "Angle: ") || startsWith(row1, "Power: ") ||
        row2.find("Working in a coalmine...") != std::string::npos) {
        // Row 2 holds the weapon's name, or the coal mine's line, in the
        // bright colour of the tank whose turn it is.
        const int ink = inkOf(s, 2);
        for (int t = 1; t <= st.settings.tankCount; ++t)
            if (st.tanks[static_cast<std::size_t>(t)].colour + 8 == ink) return {"turn", t};
        return {"turn", 0};
    }
    // Moving a tank shows no text at all: the test below finds the player
    // from the tank that the keys move.
    if (st.selectedWeapon > 0 && st.weapons[static_cast<std::size_t>(st.selectedWeapon)].kind == WeaponKind::MoveTank &&
        row1 == test::fullRow("") && row2 == test::fullRow(""))
        return {"tank move", -1};
    return {"unknown", 0};
}

std::array<int, kMaxTanks + 1> columnsOf(const GameState& st) {
    std::array<int, kMaxTanks + 1> x{};
    for (int t = 1; t <= kMaxTanks; ++t) x[static_cast<std::size_t>(t)] = st.tanks[static_cast<std::size_t>(t)].x;
    return x;
}

TEST(AskedPlayer, EveryKeyWaitOfTheRecordedMatchesNamesThePlayerTheScreenAsks) {
    struct Run {
        std::string name;
        Replay replay;
    };
    std::vector<Run> runs;
    for (const auto& entry : fs::directory_iterator(fs::path(VORX_SOURCE_DIR) / "tests" / "replays"))
        if (entry.path().extension() == ".replay")
            runs.push_back({entry.path().filename().string(), readReplayFile(entry.path().string())});
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.name < b.name; });
    ASSERT_FALSE(runs.empty());
    // Two people on flat land each move their tank three columns left, so
    // the tank that moves shows whose keys they were.
    Replay moves;
    moves.seed = 77;
    // Down from the Baby Missile wraps to the last row and walks back.
    std::string toMoveTank;
    for (int row = kWeaponCount; row >= weaponRow("Move Tank"); --row) toMoveTank += "{Down}";
    moves.keys = parseKeyNotation("o{Down}{Down}{Down}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}"
                                  "{Esc}s{Enter}{Enter}x" +
                                  toMoveTank + "{Enter}{Left}{Left}{Left}{Enter}" + toMoveTank +
                                  "{Enter}{Left}{Left}{Left}{Enter}");
    runs.push_back({"two tank moves", moves});

    // Which players each kind of screen asked, over all the matches.
    std::map<std::string, std::map<int, int>> seen;
    // While a tank is moved: the player asked and the tanks' columns then.
    std::optional<std::pair<int, std::array<int, kMaxTanks + 1>>> moving;
    int tankMoves = 0;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        const Replay& replay = run.replay;
        ScriptOptions o;
        o.seed = replay.seed;
        o.program = [&](Game& g) {
            auto& host = static_cast<HeadlessHost&>(g.host);
            host.feedKeys(replay.keys);
            host.onKeyWait = [&] {
                if (!g.screen.isOpen) return;
                // The key before moved only the tank of the player it was asked of.
                if (moving) {
                    const auto x = columnsOf(g.state);
                    for (int t = 1; t <= kMaxTanks; ++t) {
                        const auto i = static_cast<std::size_t>(t);
                        if (x[i] == moving->second[i]) continue;
                        ++tankMoves;
                        EXPECT_EQ(t, moving->first) << "tank " << t << " moved after " << host.keysTaken() << " keys";
                    }
                    moving.reset();
                }
                Reading r = read(g.screen, g.state);
                ++seen[r.what][host.asked()];
                EXPECT_NE(r.what, "unknown") << "a key wait on a screen this test cannot read, after "
                                             << host.keysTaken() << " keys";
                if (r.player == -1)
                    moving = {host.asked(), columnsOf(g.state)};
                else
                    EXPECT_EQ(host.asked(), r.player)
                        << "at the " << r.what << " after " << host.keysTaken() << " keys";
            };
            runProgram(g);
        };
        runScript(o);
    }

    // The matches reach every kind of wait, and the turns and the names
    // belong to more than one person, so the checks above were made.
    for (const char* what : {"title", "options", "registration", "round prompt", "round end", "turn", "tank move"})
        EXPECT_TRUE(seen.count(what)) << "no key wait at the " << what;
    EXPECT_GE(tankMoves, 6) << "the tanks did not move as the keys asked";
    EXPECT_EQ(seen["registration"].size(), 3u) << "three people type their names";
    EXPECT_GE(seen["turn"].size(), 3u) << "three people take turns";
}

}  // namespace
}  // namespace vorx
