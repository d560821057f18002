#pragma once
// Random keys for the soak and the fuzz targets: a mix that resembles both
// play and abuse, and the option keys that set up a chosen match. Replays
// write the keys with writeKeyNotation (host/common/key_notation.h).

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vorx::tools {

struct MatchOptions {
    int tanks = 2, humans = 2, windOn = 1, hills = 55, border = 1, rounds = 2;
    bool operator==(const MatchOptions&) const = default;
};

// 2..4 tanks, 0..all people, wind on or off, hills 0..100 in steps of 5,
// each border mode, 1..5 rounds to win.
MatchOptions randomOptions(std::mt19937& rng);
// The keys that take the options screen from any values to these options
// and back to the title (they open it with "o" on the title).
std::vector<std::string> optionKeys(const MatchOptions& o);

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
