#pragma once
// Keyboard, clock, random and timing services.

#include <string>

#include "core/game.h"

namespace vorx {

std::string readKey(Game& g);  // "" when no key is waiting
float randomUnit(Game& g);     // uniform in [0, 1), never 1
float clockSeconds(Game& g);   // seconds since midnight
void calibrateDelay(Game& g);
void delay(Game& g, float units);
// The next key, waiting for one when none is there; a whole key, so an
// extended key is NUL and its scan code.
std::string nextKey(Game& g);
// Waits for a key and stores its last character, lower-cased, in lastKey:
// the game's own way of reading one key.
void waitKey(Game& g);

}  // namespace vorx
