#pragma once
// The time of day of a run that keeps real time: the local time on the
// wall clock, to the hundredth. The window and the page read it alike.

#include <chrono>

#include "core/host.h"

namespace vorx {

// The local time of day at `when`: seconds never past 59 (a leap second
// stays at 59), hundredths from the milliseconds into the second.
TimeOfDay wallClock(std::chrono::system_clock::time_point when);

}  // namespace vorx
