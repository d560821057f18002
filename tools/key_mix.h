#pragma once
// Random keys for the soak and the fuzz targets: a mix that resembles both
// play and abuse, and the option keys that set up a chosen match. Replays
// write the keys with writeKeyNotation (host/common/key_notation.h). The
// options come from the options screen's own table (shell/options.h).

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/game_state.h"

namespace vorx::tools {

// Settings as the options screen allows them, each line's value drawn
// evenly from its limits in its steps (the players up to the tanks drawn
// before them).
Settings randomOptions(std::mt19937& rng);
// The keys that take the options screen from any values to these options
// and back to the title (they open it with "o" on the title).
std::vector<std::string> optionKeys(const Settings& o);

// What the game is waiting for, as far as a player could tell.
enum class KeyContext {
    Choice,  // one key: the weapon line, a question, a message, a tank move
    Name,    // a typed line at registration
    Number,  // a typed line at the angle or power prompt
};

class KeyMix {
public:
    // escapeRate: chance that a key for a one-key screen is Escape, which
    // abandons the match on the weapon line; 0 for matches that are to be
    // played to their end. Escape while typing only erases the line and is
    // mixed in whatever the rate.
    KeyMix(std::uint32_t seed, double escapeRate);
    std::string next(KeyContext context);

private:
    std::string choiceKey();
    std::string typedKey();
    void queueAnswer(KeyContext context);

    std::mt19937 rng_;
    double escapeRate_;
    bool lineStart_ = true;           // the next typed key starts a line
    std::vector<std::string> burst_;  // keys already chosen, last one first
};

// One key decoded from a byte stream (for the fuzz targets): a zero byte
// and the byte after it are an extended key, any other byte a character.
std::string keyFromBytes(const std::uint8_t*& data, const std::uint8_t* end);

}  // namespace vorx::tools
