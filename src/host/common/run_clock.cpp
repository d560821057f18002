/*
 * Converts the start time to hundredths, adds the waited units and splits the sum back into
 * fields.
 */
#include "host/common/run_clock.h"

#include <cmath>

namespace vorx {

TimeOfDay runClock(TimeOfDay start, double unitsWaited) {
    long long from = ((start.hours * 60LL + start.minutes) * 60 + start.seconds) * 100 + start.hundredths;
    // From 23:59:59.99, 1.7 units floor to 1, giving 8640000, which wraps to 0:00:00.00.
    long long now = (from + static_cast<long long>(std::floor(unitsWaited))) % (24LL * 3600 * 100);
    TimeOfDay t;
    t.hundredths = static_cast<int>(now % 100);
    t.seconds = static_cast<int>(now / 100 % 60);
    t.minutes = static_cast<int>(now / 6000 % 60);
    t.hours = static_cast<int>(now / 360000);
    return t;
}

}  // namespace vorx
