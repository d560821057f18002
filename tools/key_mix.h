#pragma once
// Random keys for the soak and the fuzz targets: a mix that resembles both
// play and abuse, and the option keys that set up a chosen match.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vorx::tools {

struct MatchOptions {
    int tanks = 2, humans = 2, windOn = 1, hills = 55, border = 1, rounds = 2;
};

MatchOptions randomOptions(std::mt19937& rng);
// The keys that take the options screen from its defaults to these options
// and back to the title.
std::vector<std::string> optionKeys(const MatchOptions& o);

class KeyMix {
public:
    // escapeRate: chance that a key is Escape (which abandons a match on the
    // weapon line); 0 for matches that should be played to their end.
    KeyMix(std::uint32_t seed, double escapeRate);
    std::string next();

private:
    std::mt19937 rng_;
    double escapeRate_;
    std::vector<std::string> burst_;  // an over-long line being typed
};

// The keys written in the script runner's notation, for a replay command.
std::string keyNotation(const std::vector<std::string>& keys);
// One key decoded from a byte stream (for the fuzz targets): two bytes per
// key at most.
std::string keyFromBytes(const std::uint8_t*& data, const std::uint8_t* end);

}  // namespace vorx::tools
