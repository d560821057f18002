#pragma once
// How a run of the program ended, whichever host it ran on. The program
// returns from its start-up only when the player quits; every other end is
// the host stopping it from inside a wait (core/host.h).

#include "core/host.h"

namespace vorx {

enum class RunEnd {
    ProgramEnd,     // the program reached its own end
    WaitingForKey,  // the keys ran out: a script had no more, or the window was closed
    Budget,         // a run used up its delay budget
};

// A closed window is a person giving no more keys, the same end as a script
// running out of them: the program did not reach its end (it would have
// cleared the screen), it stopped where its input stopped.
RunEnd runEndOf(StopReason reason);

// "program-end", "waiting-for-key" or "budget", as state files say it.
const char* runEndName(RunEnd end);

}  // namespace vorx
