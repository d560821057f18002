#pragma once
// The command line both programs read: -h or --help and --version may stand
// anywhere, a flag (as --force) stands alone, and every other option takes
// the argument after it as its value; each may be given once. The walk
// hands over one option at a time, so each value is checked before the
// arguments after it are read. A refusal is thrown as InputError (or as
// `Error`, for a program with a kind of its own).

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/common/input_error.h"
#include "host/common/input_quote.h"

namespace vorx {

struct OptionValue {
    std::string option, value;
};

template <class Error = InputError>
class ArgumentWalk {
public:
    // `args` without the program name; it must outlive the walk.
    ArgumentWalk(const std::vector<std::string>& args, std::set<std::string> withValue,
                 std::set<std::string> flags = {})
        : args_(args), withValue_(std::move(withValue)), flags_(std::move(flags)) {}

    // The next option and its value (empty for a flag); nothing once the
    // arguments run out.
    std::optional<OptionValue> next() {
        for (; i_ < args_.size(); ++i_) {
            const std::string& a = args_[i_];
            if (a == "--help" || a == "-h") {
                help_ = true;
                continue;
            }
            if (a == "--version") {
                version_ = true;
                continue;
            }
            if (flags_.count(a)) {
                if (!given_.insert(a).second) throw Error(a + " is given twice");
                ++i_;
                return OptionValue{a, ""};
            }
            if (!withValue_.count(a)) {
                if (a.rfind("-", 0) == 0) throw Error("unknown option " + showInput(a) + " (see --help)");
                throw Error("unexpected argument " + quoteInput(a) + " (see --help)");
            }
            if (i_ + 1 >= args_.size()) throw Error(a + " needs a value (see --help)");
            if (!given_.insert(a).second) throw Error(a + " is given twice");
            i_ += 2;
            return OptionValue{a, args_[i_ - 1]};
        }
        return std::nullopt;
    }

    bool help() const { return help_; }
    bool version() const { return version_; }
    // Whether the option has been handed over.
    bool given(const std::string& option) const { return given_.count(option) > 0; }

private:
    const std::vector<std::string>& args_;
    std::set<std::string> withValue_, flags_, given_;
    std::size_t i_ = 0;
    bool help_ = false, version_ = false;
};

// The value of --seed: a whole number from 0 to 4294967295.
template <class Error = InputError>
std::uint32_t seedArgument(const std::string& text) {
    std::uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size())
        throw Error("--seed needs a whole number from 0 to 4294967295, not " + quoteInput(text));
    return v;
}

}  // namespace vorx
