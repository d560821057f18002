#include <gtest/gtest.h>

#include "host/common/run_end.h"

namespace vorx {
namespace {

// A stop from inside a wait never counts as the program's own end; a closed
// window is a run whose keys ran out.
TEST(RunEnd, EveryWayAHostStopsARun) {
    EXPECT_EQ(runEndOf(StopReason::WaitingForKey), RunEnd::WaitingForKey);
    EXPECT_EQ(runEndOf(StopReason::WindowClosed), RunEnd::WaitingForKey);
    EXPECT_EQ(runEndOf(StopReason::Budget), RunEnd::Budget);
    EXPECT_STREQ(runEndName(RunEnd::ProgramEnd), "program-end");
    EXPECT_STREQ(runEndName(RunEnd::WaitingForKey), "waiting-for-key");
    EXPECT_STREQ(runEndName(RunEnd::Budget), "budget");
}

}  // namespace
}  // namespace vorx
