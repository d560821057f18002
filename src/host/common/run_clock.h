#pragma once
// The time of day of a run whose only time is its delays: it starts at a
// given time (noon for the script runner) and moves on by each delay unit
// waited, whole hundredths, round midnight. The script runner and a page
// with a locked seed read the same clock, so their runs match.

#include "core/host.h"

namespace vorx {

inline constexpr TimeOfDay kRunClockStart{12, 0, 0, 0};

TimeOfDay runClock(TimeOfDay start, double unitsWaited);

}  // namespace vorx
