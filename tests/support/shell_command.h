#pragma once
// Running a shell command from a test and reading what it printed, for the
// tests that check the built programs and the package with outside tools.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/whole_file.h"

namespace vorx::test {

struct CommandResult {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;  // standard output and standard error together
};

inline CommandResult runCommand(const std::string& command) {
    CommandResult r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A word for the shell, whatever it holds.
inline std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline bool haveCommand(const std::string& name) {
    return runCommand("command -v " + shellQuoted(name) + " >/dev/null").status == 0;
}

}  // namespace vorx::test
