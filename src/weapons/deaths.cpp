#include "weapons/weapons.h"

namespace vorx {

// Tanks whose health has run out are marked destroyed, once each; the kill
// goes to the tank whose turn it is, unless it destroyed itself.
void checkDeaths(Game& g) {
    GameState& s = g.state;
    for (int t = 1; t <= s.settings.tankCount; ++t) {
        Tank& tank = s.tanks[static_cast<std::size_t>(t)];
        if (tank.dead != kAlive || tank.health > 0) continue;
        tank.health = 0;
        tank.dead = kDestroyed;
        s.aliveCount = clamp16(s.aliveCount - 1);
        if (t != s.currentTank) s.current().kills = clamp16(s.current().kills + 1);
    }
}

}  // namespace vorx
