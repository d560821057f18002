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
void waitKey(Game& g);  // stores the key's last character, lower-cased, in lastKey

}  // namespace vorx
