#include "host/script/script_runner.h"

#include <charconv>

#include "host/common/input_quote.h"
#include "host/common/script_error.h"
#include "shell/shell.h"

namespace vorx {

int scriptExitStatus(RunEnd end) { return end == RunEnd::Budget ? 3 : 0; }

std::unique_ptr<ScriptRun> runScript(const ScriptOptions& options) {
    auto run = std::make_unique<ScriptRun>();
    Game& g = run->game;
    // The program seeds itself from the clock at start-up; a locked seed
    // makes every run of the same script the same.
    g.random.lockSeed(options.seed);
    g.random.queueValues(options.randomValues);
    run->host.maxUnits = options.maxUnits;
    run->host.pushKeys(options.keys);
    run->host.onKeyTaken = options.onKeyTaken;
    try {
        if (options.program)
            options.program(g);
        else
            runProgram(g);
        run->ended = RunEnd::ProgramEnd;
    } catch (const HostStop& stop) {
        run->ended = runEndOf(stop.reason);
    }
    return run;
}

std::deque<float> parseRandomValues(std::string_view text, const std::string& source) {
    std::deque<float> values;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const char* blanks = " \t\r\f\v";
        std::size_t from = line.find_first_not_of(blanks);
        if (from == std::string_view::npos) continue;
        line = line.substr(from, line.find_last_not_of(blanks) - from + 1);
        std::string_view digits = line.front() == '+' ? line.substr(1) : line;
        const char* first = digits.data();
        const char* last = digits.data() + digits.size();
        const auto format = std::chars_format::fixed | std::chars_format::scientific;
        double d = 0.0;
        auto [ptr, ec] = std::from_chars(first, last, d, format);
        if (digits.empty() || ec != std::errc{} || ptr != last || !(d >= 0.0 && d < 1.0))
            throw ScriptError(source, lineNumber, quoteInput(line) + " is not a number in [0, 1)");
        // Read the decimal again straight into single precision, so it is
        // rounded once, to the nearest single. A value too small for a
        // single is 0.
        float v = 0.0f;
        if (std::from_chars(first, last, v, format).ec != std::errc{}) v = 0.0f;
        if (v >= 1.0f)
            throw ScriptError(source, lineNumber, quoteInput(line) + " rounds to 1 in single precision");
        values.push_back(v == 0.0f ? 0.0f : v);  // no negative zero
    }
    return values;
}

}  // namespace vorx
