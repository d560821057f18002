/*
 * Turns a host's stop reason into a run's end, and an end into its text.
 */
#include "host/common/run_end.h"

namespace vorx {

RunEnd runEndOf(StopReason reason) {
    switch (reason) {
        case StopReason::Budget: return RunEnd::Budget;
        case StopReason::WaitingForKey:
        case StopReason::WindowClosed: return RunEnd::WaitingForKey;
    }
    // Reached only by a value no case names, which then counts as input running out.
    return RunEnd::WaitingForKey;
}

const char* runEndName(RunEnd end) {
    switch (end) {
        case RunEnd::ProgramEnd: return "program-end";
        case RunEnd::WaitingForKey: return "waiting-for-key";
        case RunEnd::Budget: return "budget";
    }
    return "program-end";
}

}  // namespace vorx
