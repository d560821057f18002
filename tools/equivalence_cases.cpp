/*
 * Turns tab-separated text into cases and back, and plays a case. readEquivalenceCases cuts the
 * text into lines and readLine fills a case from each; the first complaint ends the whole read as
 * an InputError. playCase then makes a run, from which screenBytes and stateText take what is
 * digested.
 */
#include "equivalence_cases.h"

#include <charconv>

#include "host/common/key_notation.h"
#include "host/common/input_error.h"
#include "host/script/script_output.h"

namespace vorx::tools {

namespace {

bool isDigest(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

template <typename T>
bool readNumber(std::string_view s, T& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The end check refuses trailing characters: "12x" parses as 12 but stops before the x. A
    // number too large for T sets ec.
    return ec == std::errc{} && end == s.data() + s.size();
}

// What is wrong with one line, "" when nothing is.
std::string readLine(std::string_view line, EquivalenceCase& c) {
    std::string_view fields[5];
    for (int i = 0; i < 4; ++i) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return "a case has 5 fields separated by tabs";
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    // Four cuts leave the keys as the rest of the line, possibly empty; another tab would mean a
    // sixth field.
    if (line.find('\t') != std::string_view::npos) return "a case has 5 fields separated by tabs";
    fields[4] = line;
    if (line.ends_with('\r')) return "the line ends in a carriage return";
    if (!readNumber(fields[0], c.seed)) return "the seed is not a number from 0 to 4294967295";
    // Read as an integer although the field is a double, so "1.5" and "1e6" are refused.
    std::uint32_t budget = 0;
    if (!readNumber(fields[1], budget) || budget == 0) return "the budget is not a whole number of delay units above 0";
    c.budget = budget;
    if (!isDigest(fields[2]) || !isDigest(fields[3]))
        return "a digest is not 64 lower-case hexadecimal digits";
    c.screen = std::string(fields[2]);
    c.state = std::string(fields[3]);
    c.keys = std::string(fields[4]);
    try {
        // The result is dropped: parsing here makes bad notation fail with its line number, not
        // later in playCase.
        parseKeyNotation(c.keys);
    } catch (const InputError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

std::vector<EquivalenceCase> readEquivalenceCases(std::string_view text, std::string_view name) {
    std::vector<EquivalenceCase> cases;
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without the npos case, end + 1 would wrap to 0 and an unterminated last line would loop
        // forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank lines count too, so the number matches the file.
        ++lineNo;
        if (line.empty()) continue;
        EquivalenceCase c;
        const std::string wrong = readLine(line, c);
        if (!wrong.empty())
            throw InputError(std::string(name) + ":" + std::to_string(lineNo) + ": not a case line: " + wrong);
        cases.push_back(std::move(c));
    }
    return cases;
}

std::string equivalenceCaseLine(const EquivalenceCase& c) {
    // The cast matters: a double would print as "2000000.000000", which readLine refuses.
    return std::to_string(c.seed) + '\t' + std::to_string(static_cast<long long>(c.budget)) + '\t' + c.screen + '\t' +
           c.state + '\t' + c.keys;
}

std::unique_ptr<ScriptRun> playCase(const EquivalenceCase& c) {
    ScriptOptions o;
    o.seed = c.seed;
    o.maxUnits = c.budget;
    o.keys = parseKeyNotation(c.keys);
    return runScript(o);
}

// The view points into the run's own pixels, so the run must outlive it.
std::string_view screenBytes(const ScriptRun& run) {
    const auto& px = run.game.screen.pixels;
    return {reinterpret_cast<const char*>(px.data()), px.size()};
}

std::string stateText(const ScriptRun& run) { return stateJson(run).dump(); }

}  // namespace vorx::tools
