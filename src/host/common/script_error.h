#pragma once
// The one kind of failure of the script runner: a bad argument, a key script
// or a random-values file it cannot use, or a file it cannot read or write.
// It is the shared kind of bad input (input_error.h): one line, ready to be
// shown to the person who ran it.

#include "host/common/input_error.h"

namespace vorx {

using ScriptError = InputError;

}  // namespace vorx
