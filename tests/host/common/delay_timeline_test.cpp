// The one timeline of delays that the window and the page keep.

#include <gtest/gtest.h>

#include "host/common/delay_timeline.h"

namespace vorx {
namespace {

TEST(DelayTimeline, ADelayCloseOnTheLastEndsAfterItsEndNotAfterItsStart) {
    DelayTimeline<double, double> timeline(50.0);
    struct Step {
        double now, length, ends;
        bool restart;  // a key wait came before it
    };
    const Step steps[] = {
        {1000, 100, 1100, false},  // the first starts a timeline
        {1103, 100, 1200, false},  // 3 ms late: still on it
        {1250, 10, 1210, false},   // 50 ms late: still on it, and may end at once
        {1261, 10, 1271, false},   // 51 ms late: a new timeline
        {1275, 20, 1295, true},    // after a key wait: a new one too
        {1290, 20, 1315, false},   // early: after the last, never before
    };
    for (const Step& s : steps) {
        if (s.restart) timeline.restart();
        EXPECT_EQ(timeline.delayEnd(s.now, s.length), s.ends) << "at " << s.now;
    }
}

}  // namespace
}  // namespace vorx
