#pragma once
// The one kind of failure of the script runner: a bad argument, a key script
// or a random-values file it cannot use, or a file it cannot read or write.
// The message is one line, ready to be shown to the person who ran it.

#include <stdexcept>

namespace vorx {

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace vorx
