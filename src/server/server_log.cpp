/*
 * Holds one process-wide mutex across the write and the flush, so concurrent callers take turns.
 */
#include "server/server_log.h"

#include <iostream>
#include <mutex>

namespace vorx::server {

void logLine(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cerr << line << "\n" << std::flush;
}

}  // namespace vorx::server
