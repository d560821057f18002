#pragma once
// Keyboard, clock, random and timing services.

#include <string>

#include "core/game.h"

namespace vorx {

std::string readKey(Game& g);  // "" when no key is waiting
float randomUnit(Game& g);     // uniform in [0, 1), never 1
float clockSeconds(Game& g);   // seconds since midnight
void calibrateDelay(Game& g);
// A delay unit is a hundredth of a second, measured on the host's monotonic
// clock rather than by counting loop steps: the counting loop is far too fast
// on today's machines to time itself. The measured speedFactor is kept for
// the record but no longer stretches or cancels a delay. Inline: a flight
// waits after every step.
inline void delay(Game& g, float units) {
    if (!(units > 0.0f)) return;
    g.host.waitDelay(units, g.screen);
}
// The next key, waiting for one when none is there; a whole key, so an
// extended key is NUL and its scan code. The key is player `asked`'s
// (core/host.h numbers them).
std::string nextKey(Game& g, int asked);
// Waits for player `asked`'s key and stores its last character,
// lower-cased, in lastKey: the game's own way of reading one key.
void waitKey(Game& g, int asked);

}  // namespace vorx
