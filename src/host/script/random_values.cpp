// The reader of random-values files, apart from the runner itself: it
// reads decimals straight into single precision, which the C++ library of
// the page's build (whose runner plays the equivalence cases) cannot yet.

#include "host/script/script_runner.h"

#include <charconv>

#include "host/common/input_quote.h"
#include "host/common/input_error.h"

namespace vorx {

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
            throw InputError(source, lineNumber, quoteInput(line) + " is not a number in [0, 1)");
        // Read the decimal again straight into single precision, so it is
        // rounded once, to the nearest single. A value too small for a
        // single is 0.
        float v = 0.0f;
        if (std::from_chars(first, last, v, format).ec != std::errc{}) v = 0.0f;
        if (v >= 1.0f)
            throw InputError(source, lineNumber, quoteInput(line) + " rounds to 1 in single precision");
        values.push_back(v == 0.0f ? 0.0f : v);  // no negative zero
    }
    return values;
}

}  // namespace vorx
