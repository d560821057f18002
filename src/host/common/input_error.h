#pragma once
// Bad input from outside the program: a command-line argument, a file a
// person named, a page's parameter. Every reader refuses with this, so a
// program shows one kind of line for all of them:
//   "SOURCE:LINE: problem" (a line of a file), "SOURCE: problem" (a file or
//   an option as a whole) or "problem" (the command line as a whole).
// The problem is one line and quotes the bad input with quoteInput.

#include <optional>
#include <stdexcept>
#include <string>

namespace vorx {

class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string& problem) : InputError("", 0, problem) {}
    InputError(const std::string& source, const std::string& problem) : InputError(source, 0, problem) {}
    InputError(const std::string& source, int line, const std::string& problem)
        : std::runtime_error(message(source, line, problem)), source_(source), line_(line), problem_(problem) {}

    // What the input was (a file name, an option), empty when none.
    const std::string& source() const { return source_; }
    // The line of the file, counted from 1; 0 when there is none.
    int line() const { return line_; }
    // The message without its source and line.
    const std::string& problem() const { return problem_; }

private:
    static std::string message(const std::string& source, int line, const std::string& problem) {
        if (source.empty()) return problem;
        return source + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + problem;
    }

    std::string source_;
    int line_ = 0;
    std::string problem_;
};

// What a reader that takes no exceptions (the page's build) gives back:
// what it read, or the one line that says why not (the InputError message
// it would have thrown). Good input may also hold nothing to read: then
// there is neither.
template <class T>
struct InputRead {
    std::optional<T> value;
    std::string error;  // empty when the input was good
};

}  // namespace vorx
