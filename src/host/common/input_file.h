#pragma once
// The files a person names for a program to read (a replay, a key script,
// random values): read whole, but only regular files and pipes, and never
// more than kInputFileLimit bytes. A real match's replay is a few
// kilobytes; the limit keeps a wrong file (a film, /dev/zero, a pipe that
// never ends) from filling the memory: reading stops as soon as it is
// passed.

#include <cstddef>
#include <functional>
#include <string>

namespace vorx {

inline constexpr std::size_t kInputFileLimit = 8 * 1024 * 1024;

// Told one line for the person when a read has to wait for someone else: a
// pipe that no program has opened to write to yet.
using WaitNotice = std::function<void(const std::string& line)>;

// The bytes of the file at `path`; `kind` names it in messages ("replay",
// "key file"). Throws InputError (source: the path) when the file cannot be
// read, is neither a regular file nor a pipe, or holds more than the limit.
std::string readInputFile(const std::string& path, const std::string& kind, const WaitNotice& notice = {});

// The problem of a file over the limit, for readers of text that came
// another way (a page's download).
std::string inputLimitProblem(const std::string& kind);

// The path as messages show it: control bytes visible, a long one cut.
std::string shownPath(const std::string& path);

}  // namespace vorx
