/*
 * Splits a time point into local clock fields and hundredths, where 987 milliseconds give 98.
 */
#include "host/common/wall_clock.h"

#include <algorithm>
#include <ctime>

namespace vorx {

TimeOfDay wallClock(std::chrono::system_clock::time_point when) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto sinceSecond = when - std::chrono::system_clock::from_time_t(seconds);
    TimeOfDay t;
    t.hours = local.tm_hour;
    t.minutes = local.tm_min;
    t.seconds = std::min(local.tm_sec, 59);
    // The clamp also covers a conversion to time_t that rounds up, which would make the remainder
    // negative.
    t.hundredths = std::clamp(
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() / 10), 0, 99);
    return t;
}

}  // namespace vorx
