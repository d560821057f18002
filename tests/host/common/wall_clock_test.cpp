/*
 * Turns known local times into time points and expects wallClock to give the same fields back, in
 * whatever time zone the tests run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "host/common/wall_clock.h"

namespace vorx {
namespace {

// A local time of day, 15 June 2026, and a part of its second.
std::chrono::system_clock::time_point localAt(int hours, int minutes, int seconds, int milliseconds) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 5;
    local.tm_mday = 15;
    local.tm_hour = hours;
    local.tm_min = minutes;
    local.tm_sec = seconds;
    // Leaves it to mktime to find whether summer time is in force; a fixed 0 could move the hour
    // by one.
    local.tm_isdst = -1;
    // A tm holds nothing finer than a second, so the milliseconds are added afterwards.
    return std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(milliseconds);
}

// The hundredths are whole ones, the milliseconds into the second rounded down.
TEST(WallClock, TheLocalTimeToTheHundredth) {
    struct Case {
        int hours, minutes, seconds, milliseconds;
        TimeOfDay expected;
    };
    // 459 milliseconds make 45 where rounding to the nearest would give 46, and 999 make 99, never
    // a hundredth hundredth.
    const Case cases[] = {
        {13, 45, 7, 456, {13, 45, 7, 45}},
        {13, 45, 7, 459, {13, 45, 7, 45}},
        {0, 0, 0, 0, {0, 0, 0, 0}},
        {0, 0, 0, 9, {0, 0, 0, 0}},
        {23, 59, 59, 999, {23, 59, 59, 99}},
        {8, 5, 30, 10, {8, 5, 30, 1}},
    };
    for (const Case& c : cases) {
        TimeOfDay t = wallClock(localAt(c.hours, c.minutes, c.seconds, c.milliseconds));
        SCOPED_TRACE(testing::Message() << c.hours << ":" << c.minutes << ":" << c.seconds << "." << c.milliseconds);
        EXPECT_EQ(t.hours, c.expected.hours);
        EXPECT_EQ(t.minutes, c.expected.minutes);
        EXPECT_EQ(t.seconds, c.expected.seconds);
        EXPECT_EQ(t.hundredths, c.expected.hundredths);
    }
}

}  // namespace
}  // namespace vorx
