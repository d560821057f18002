#include "invariants.h"

#include <array>

namespace vorx::tools {

namespace {

void expect(std::vector<std::string>& out, bool ok, const std::string& what) {
    if (!ok) out.push_back(what);
}

std::string tankName(int t) { return "tank " + std::to_string(t); }

}  // namespace

std::vector<std::string> checkAtKeyWait(const Game& g) {
    std::vector<std::string> out;
    const GameState& s = g.state;
    const Settings& st = s.settings;
    expect(out, st.tankCount >= 2 && st.tankCount <= 4, "tankCount out of 2..4");
    expect(out, st.humanCount >= 0 && st.humanCount <= st.tankCount, "humanCount out of 0..tankCount");
    expect(out, st.hillsPercent >= 0 && st.hillsPercent <= 100, "hillsPercent out of 0..100");
    expect(out, st.borderSetting >= 1 && st.borderSetting <= 4, "borderSetting out of 1..4");
    expect(out, st.roundsToWin >= 1 && st.roundsToWin <= 5, "roundsToWin out of 1..5");
    expect(out, s.wind >= -10 && s.wind <= 10, "wind " + std::to_string(s.wind) + " out of -10..10");
    expect(out, s.selectedWeapon >= 0 && s.selectedWeapon <= 22, "selectedWeapon out of 0..22");
    expect(out, s.aimPower <= 100, "aimPower above 100");
    for (int t = 1; t <= st.tankCount; ++t) {
        const Tank& k = s.tanks[static_cast<std::size_t>(t)];
        expect(out, k.cash >= 0, tankName(t) + " cash " + std::to_string(k.cash) + " negative");
        expect(out, k.y <= 199, tankName(t) + " y " + std::to_string(k.y) + " below the screen");
    }
    // Only the colours the game draws may be on the screen.
    std::array<bool, 256> allowed{};
    for (int c = 0; c <= 18; ++c) allowed[static_cast<std::size_t>(c)] = true;
    allowed[20] = allowed[26] = true;
    for (std::uint8_t p : g.screen.pixels) {
        if (!allowed[p]) {
            out.push_back("colour " + std::to_string(p) + " on the screen");
            break;
        }
    }
    return out;
}

std::vector<std::string> checkAfterTurn(const Game& g) {
    std::vector<std::string> out = checkAtKeyWait(g);
    const GameState& s = g.state;
    int living = 0;
    for (int t = 1; t <= s.settings.tankCount; ++t) {
        const Tank& k = s.tanks[static_cast<std::size_t>(t)];
        if (k.dead == 0) {
            ++living;
            expect(out, k.health > 0, tankName(t) + " alive with health " + std::to_string(k.health));
        } else {
            expect(out, k.health <= 0, tankName(t) + " destroyed with health " + std::to_string(k.health));
        }
        expect(out, k.x >= 3 && k.x <= 316, tankName(t) + " x " + std::to_string(k.x) + " out of 3..316");
        // Names are cut to 10 once everybody has typed one; while the next
        // player types, an earlier name may still be longer.
        expect(out, k.name.size() <= 10, tankName(t) + " name longer than 10");
    }
    expect(out, living == s.aliveCount,
           "aliveCount " + std::to_string(s.aliveCount) + " but " + std::to_string(living) + " tanks alive");
    expect(out, s.selectedWeapon >= 1 && s.selectedWeapon <= 22, "selectedWeapon out of 1..22 after a turn");
    return out;
}

}  // namespace vorx::tools
