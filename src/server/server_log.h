#pragma once
// The server's log: one line per room event on standard error, whole lines
// even when threads write at once. Tokens are never given to it.

#include <string>

namespace vorx::server {

void logLine(const std::string& line);

}  // namespace vorx::server
