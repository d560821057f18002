#pragma once
// The files a person names for a program to write, checked before the run
// starts, so that a long run is never played only to find at its end that
// its results have nowhere to go.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorx {

// Why `path` cannot be written ("No such file or directory", "is a
// folder"), or nothing when it can. Nothing is left behind by the check: a
// file that did not exist still does not, one that did is unchanged.
std::optional<std::string> outputProblem(const std::string& path);

// Whether the two paths name one file (the same device and inode, however
// they are spelt); false when either does not exist.
bool sameFile(const std::string& a, const std::string& b);

// An option and the file it names, as "--replay" and "match.replay".
using NamedFile = std::pair<std::string, std::string>;

// Checks the target of --record before a run: that it is not one of the
// files the run reads (`inputs`), that an existing file is replaced only
// when `force` is given, and that it is a regular file if it exists. The
// folder is checked when the recording opens (ReplayRecorder). Throws
// InputError naming `option`.
void checkRecordTarget(const std::string& option, const std::string& path, bool force,
                       const std::vector<NamedFile>& inputs);

// The same check for any other output: throws InputError when it is one
// of the files the run reads.
void checkNotAnInput(const std::string& option, const std::string& path, const std::vector<NamedFile>& inputs);

}  // namespace vorx
