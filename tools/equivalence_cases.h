#pragma once
// The cases of the equivalence check: whole runs of the program (a seed, a
// delay budget and the keys, in the runner's key notation) with the SHA-256
// of the final screen's 64,000 palette indices and of the final state (the
// runner's JSON). One case a line, its fields separated by tabs:
//
//   seed  budget  screen digest  state digest  keys
//
// The key notation never holds a tab or a line break. Blank lines are
// skipped. The native check and the page's build under node both read the
// cases with this and play them with playCase; each takes the digests its
// own way.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/script/script_runner.h"

namespace vorx::tools {

struct EquivalenceCase {
    std::uint32_t seed = 1;
    double budget = 2000000;  // delay units, as the soak allows a run
    std::string screen, state;  // 64 lower-case hexadecimal digits each
    std::string keys;
};

// Every case of the text, in order. Throws InputError naming `name`, the
// line and what is wrong with it, in one line.
std::vector<EquivalenceCase> readEquivalenceCases(std::string_view text, std::string_view name);

// One line of a cases file, without its line break.
std::string equivalenceCaseLine(const EquivalenceCase& c);

// The run of a case on the script runner.
std::unique_ptr<ScriptRun> playCase(const EquivalenceCase& c);

// What the digests are taken of: the screen's indices as bytes, and the
// state as the runner writes it.
std::string_view screenBytes(const ScriptRun& run);
std::string stateText(const ScriptRun& run);

}  // namespace vorx::tools
