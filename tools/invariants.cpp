#include "invariants.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "core/colours.h"
#include "core/keys.h"
#include "shell/options.h"
#include "weapons/weapons.h"

namespace vorx::tools {

namespace {

// The text of a broken fact is only put together when the fact is broken:
// the checks run at every key wait of thousands of games.
template <typename Message>
void expect(std::vector<std::string>& out, bool ok, Message&& what) {
    if (!ok) out.push_back(what());
}

std::string tankName(int t) { return "tank " + std::to_string(t); }
std::string num(int v) { return std::to_string(v); }

bool within(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The colours the game ever draws: sky, the sixteen PC colours (ground,
// outlines, tanks, texts, dirt), the hidden ink and the three wheel colours
// (16..18), the wind gauge's frame and needle. The packed test at the end of
// checkAtKeyWait relies on 0..18 being allowed.
const std::array<bool, 256>& drawnColours() {
    static const std::array<bool, 256> allowed = [] {
        std::array<bool, 256> a{};
        for (int c = kSky; c <= kWhite; ++c) a[static_cast<std::size_t>(c)] = true;
        for (int c : {kHiddenInk, kWheelLeft, kWheelMiddle, kWheelRight, kGaugeFrame, kGaugeNeedle})
            a[static_cast<std::size_t>(c)] = true;
        return a;
    }();
    return allowed;
}

const GameState& freshTable() {
    static const GameState s = [] {
        GameState t;
        loadWeaponTable(t);
        return t;
    }();
    return s;
}

// The tank's picture: turret, body with its three wheels, track.
bool pictureShown(const Screen& s, const Tank& t) {
    const int x = t.x, y = t.y, c = t.colour;
    auto is = [&](int dx, int dy, int colour) { return s.at(x + dx, y + dy) == colour; };
    for (int dx = -1; dx <= 1; ++dx)
        if (!is(dx, -3, c)) return false;
    for (int dx = -3; dx <= 3; ++dx)
        if (!is(dx, -2, c)) return false;
    const int wheels[7] = {c, kWheelLeft, c, kWheelMiddle, c, kWheelRight, c};
    for (int dx = -3; dx <= 3; ++dx)
        if (!is(dx, -1, wheels[dx + 3])) return false;
    for (int dx = -2; dx <= 2; ++dx)
        if (!is(dx, 0, c)) return false;
    return true;
}

}  // namespace

std::vector<std::string> checkAtKeyWait(const Game& g) {
    std::vector<std::string> out;
    const GameState& s = g.state;
    const Settings& st = s.settings;
    // Each option within its line's limits, in its steps.
    for (const OptionLine& line : kOptionLines) {
        const int v = st.*line.field, high = optionHigh(line, st);
        expect(out, within(v, line.low, high) && (v - line.low) % line.step == 0, [&] {
            std::string label = line.label;
            label.erase(label.find_last_not_of(' ') + 1);
            label.erase(0, label.find_first_not_of(' '));
            return "option " + label + " " + num(v) + " not a step of " + num(line.step) + " in " + num(line.low) +
                   ".." + num(high);
        });
    }
    expect(out, within(s.wind, -10, 10), [&] { return std::string("wind " + num(s.wind) + " out of -10..10"); });
    expect(out, within(s.selectedWeapon, 0, kWeaponCount), [&] {
        return std::string("selectedWeapon " + num(s.selectedWeapon) + " out of 0.." + num(kWeaponCount));
    });
    expect(out, s.aimPower <= 100, [&] { return std::string("aimPower " + num(s.aimPower) + " above 100"); });
    expect(out, s.damageFactor == 10 || s.damageFactor == 50,
           [&] { return std::string("damageFactor " + num(s.damageFactor)); });
    expect(out, s.lastKey.size() <= 1,
           [&] { return std::string("lastKey of " + num(static_cast<int>(s.lastKey.size())) + " characters"); });
    for (int t = 1; t <= kMaxTanks; ++t) {
        const Tank& k = s.tanks[static_cast<std::size_t>(t)];
        expect(out, k.cash >= 0, [&] { return std::string(tankName(t) + " cash " + num(k.cash) + " negative"); });
        expect(out, k.y <= kScreenBottom,
               [&] { return std::string(tankName(t) + " y " + num(k.y) + " below the screen"); });
        expect(out, k.colour == t + 1, [&] { return std::string(tankName(t) + " colour " + num(k.colour)); });
    }
    const Screen& scr = g.screen;
    expect(out, within(scr.cursorRow, 1, 25) && within(scr.cursorColumn, 1, 41), [&] {
        return std::string("text cursor at row " + num(scr.cursorRow) + ", column " + num(scr.cursorColumn));
    });
    expect(out, within(scr.colour, 0, 255), [&] { return std::string("current colour " + num(scr.colour)); });

    // Only the X-Missile row changes, and only to values in 5..60.
    const GameState& fresh = freshTable();
    for (int w = 1; w <= kWeaponCount; ++w) {
        const WeaponSpec& row = s.weapons[static_cast<std::size_t>(w)];
        WeaponSpec expected = fresh.weapons[static_cast<std::size_t>(w)];
        if (expected.kind == WeaponKind::XMissile && row.radius != 0) {
            expect(out, within(row.radius, 5, 60) && within(row.amount, 5, 60),
                   [&] { return std::string("X-Missile radius " + num(row.radius) + ", damage " + num(row.amount)); });
            expected.radius = row.radius;
            expected.amount = row.amount;
        }
        expect(out, row == expected,
               [&] { return std::string("weapon row " + num(w) + " (" + row.name + ") changed"); });
    }

    // Eight pixels at a time: a block in which no pixel is above 18 needs no
    // closer look (the wind gauge's 20 and 26 send a few blocks to it).
    const auto& allowed = drawnColours();
    constexpr std::uint64_t kHigh = 0x8080808080808080ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kAbove18 = 0x6D6D6D6D6D6D6D6Dull;  // 19 + 109 = 128
    for (std::size_t b = 0; b < scr.pixels.size(); b += 8) {
        std::uint64_t v;
        std::memcpy(&v, scr.pixels.data() + b, 8);
        if ((((v & kLow7) + kAbove18) | v) & kHigh) {
            std::size_t i = b;
            while (i < b + 8 && allowed[scr.pixels[i]]) ++i;
            if (i < b + 8) {
                out.push_back("colour " + num(scr.pixels[i]) + " on the screen");
                break;
            }
        }
    }
    return out;
}

std::vector<std::string> checkAfterTurn(const Game& g) {
    std::vector<std::string> out = checkAtKeyWait(g);
    const GameState& s = g.state;
    const Settings& st = s.settings;
    int living = 0;
    for (int t = 1; t <= st.tankCount; ++t) {
        const Tank& k = s.tanks[static_cast<std::size_t>(t)];
        const std::string who = tankName(t);
        expect(out, k.dead == 0 || k.dead == 1, [&] { return std::string(who + " dead " + num(k.dead)); });
        // A dirt blast may give a wreck some health back, but never above 0:
        // a wreck stays a wreck.
        if (k.dead == 0) {
            ++living;
            expect(out, k.health > 0, [&] { return std::string(who + " alive with health " + num(k.health)); });
        } else {
            expect(out, k.health <= 0, [&] { return std::string(who + " destroyed with health " + num(k.health)); });
        }
        // Placed in 10..310 and moved one pixel at a time within 3..316.
        expect(out, within(k.x, 3, 316), [&] { return std::string(who + " x " + num(k.x) + " out of 3..316"); });
        // Set on the ground above a surface in rows 41..189, lifted by a
        // volcano at most to row 39, fallen at most to row 199.
        expect(out, within(k.y, 39, 199), [&] { return std::string(who + " y " + num(k.y) + " out of 39..199"); });
        // Nobody has won the match yet, or it would be over.
        expect(out, within(k.wins, 0, st.roundsToWin - 1),
               [&] { return std::string(who + " wins " + num(k.wins) + " during the match"); });
        expect(out, within(k.kills, 0, st.tankCount - 1), [&] { return std::string(who + " kills " + num(k.kills)); });
        expect(out, k.buriedTurns >= 0, [&] { return std::string(who + " buriedTurns " + num(k.buriedTurns)); });
        expect(out, !k.name.empty() && k.name.size() <= 10,
               [&] { return std::string(who + " name of " + num(static_cast<int>(k.name.size())) + " characters"); });
        expect(out, within(k.aiTarget, 0, st.tankCount) && k.aiTarget != t,
               [&] { return std::string(who + " aiTarget " + num(k.aiTarget)); });
        expect(out, within(k.aiLastResult, 0, 3),
               [&] { return std::string(who + " aiLastResult " + num(k.aiLastResult)); });
        expect(out, k.aiLastMiss >= 0, [&] { return std::string(who + " aiLastMiss " + num(k.aiLastMiss)); });
    }
    expect(out, living == s.aliveCount,
           [&] { return std::string("aliveCount " + num(s.aliveCount) + " but " + num(living) + " tanks alive"); });
    expect(out, within(s.currentTank, 1, st.tankCount),
           [&] { return std::string("currentTank " + num(s.currentTank)); });
    expect(out, within(s.selectedWeapon, 1, kWeaponCount), [&] {
        return std::string("selectedWeapon " + num(s.selectedWeapon) + " out of 1.." + num(kWeaponCount));
    });
    expect(out, s.shotsLeft == 0, [&] { return std::string("shotsLeft " + num(s.shotsLeft) + " after a turn"); });
    expect(out, st.windOn == 1 || s.wind == 0, [&] { return std::string("wind " + num(s.wind) + " with wind off"); });
    expect(out, within(s.roundBorder, 1, 3), [&] { return std::string("roundBorder " + num(s.roundBorder)); });
    expect(out, st.borderSetting == 4 || s.roundBorder == st.borderSetting, [&] {
        return std::string("roundBorder " + num(s.roundBorder) + " with borderSetting " + num(st.borderSetting));
    });
    expect(out, s.startCash == 2000 || s.startCash == 20000,
           [&] { return std::string("startCash " + num(s.startCash)); });
    expect(out, s.startHealth == 100 || s.startHealth == 250,
           [&] { return std::string("startHealth " + num(s.startHealth)); });

    // The turn wipes the top band when its action is over.
    for (int i = 0; i < 32 * kScreenWidth; ++i) {
        if (g.screen.pixels[static_cast<std::size_t>(i)] != 0) {
            out.push_back("top band not clear after a turn at (" + num(i % kScreenWidth) + ", " +
                          num(i / kScreenWidth) + ")");
            break;
        }
    }
    // Every living tank was drawn last by the falls that end each shot and
    // action, unless another tank that is drawn (any with health above 0)
    // stands close enough to overlap.
    for (int t = 1; t <= st.tankCount; ++t) {
        const Tank& k = s.tanks[static_cast<std::size_t>(t)];
        if (k.dead != 0 || !within(k.x, 3, 316) || !within(k.y, 3, kScreenBottom)) continue;
        bool crowded = false;
        for (int o = 1; o <= st.tankCount; ++o) {
            const Tank& other = s.tanks[static_cast<std::size_t>(o)];
            if (o != t && other.health > 0 && std::abs(other.x - k.x) <= 6 && std::abs(other.y - k.y) <= 3)
                crowded = true;
        }
        if (!crowded)
            expect(out, pictureShown(g.screen, k),
                   [&] { return std::string(tankName(t) + " not drawn at (" + num(k.x) + ", " + num(k.y) + ")"); });
    }
    return out;
}

std::vector<std::string> checkMatchEnd(const Game& g) {
    std::vector<std::string> out;
    const GameState& s = g.state;
    int winners = 0;
    for (int t = 1; t <= s.settings.tankCount; ++t) {
        int wins = s.tanks[static_cast<std::size_t>(t)].wins;
        expect(out, within(wins, 0, s.settings.roundsToWin),
               [&] { return std::string(tankName(t) + " wins " + num(wins) + " at the end"); });
        winners += wins == s.settings.roundsToWin;
    }
    if (winners == 0)
        expect(out, keyIs(s, kEscape), [&] { return std::string("match left without a winner and without Escape"); });
    else
        expect(out, winners == 1, [&] { return std::string(num(winners) + " players won the match"); });
    return out;
}

}  // namespace vorx::tools
