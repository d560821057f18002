#pragma once
// What a run of the program is made of, whichever program puts it together
// (the window, the script runner, the page, the server): where its seed
// comes from, the keys played before anyone types (a replay's, or keys
// typed ahead) and how fast, the file that records it and the online room
// it belongs to. One validator says whether a plan can run; run_chain.h
// builds the hosts for it and runs it.

#include <cstdint>
#include <optional>
#include <string>

#include "host/common/key_list.h"
#include "host/common/replay_file.h"

namespace vorx {

// Where the random source's seed comes from.
enum class SeedSource {
    Clock,   // the program takes it from the time of day at start-up
    Given,   // a number the person or the script gave
    Replay,  // the replay's own
    Chosen,  // picked at random before the run, so a recording can name it
    Room,    // the online room's, from its server
};

// One meaning of speed everywhere: how many times faster than the game's
// own pace its delays pass while the keys given in advance play (a
// replay's, keys typed ahead, an online room's catch-up); 0 makes them
// take no time. From the first key a person must type, the game keeps its
// own pace. The runner waits no time at all, whatever the speed.
inline constexpr double kSlowestSpeed = 0.25, kFastestSpeed = 16.0;

// An online run: the room to create on a server, or the room to join.
struct RoomPlan {
    bool create = false;
    std::string server;  // create: the server's address, http://HOST:PORT/
    std::string link;    // join: the room's link, http://HOST:PORT/?room=CODE
    std::optional<std::uint32_t> seed;  // create: the room's seed; none: the server picks one
    bool listed = false;                // create: the server's front page lists the room
    std::optional<int> seat;            // join: the seat asked for, 1..4
    bool watch = false;                 // join: as a spectator
    std::string token;                  // join: the secret that takes a seat back
};

struct RunPlan {
    SeedSource seedSource = SeedSource::Clock;
    std::uint32_t seed = 0;  // unless the source is the clock (or the room, until it is known)
    KeyList keysAhead;                  // played before the keyboard takes over
    std::optional<Replay> replay;       // its keys are played first
    double speed = 1.0;                 // of the replay and the keys ahead
    std::string recordPath;             // empty: no recording
    std::optional<RoomPlan> room;

    // Runs that other machines must agree with keep the time of day of
    // their own delays: online runs, and every run on a seed decided
    // before it starts (so a locked run is the runner's to the last field).
    bool ownClock() const { return room.has_value() || seedSource != SeedSource::Clock; }
};

// A run on a given seed and nothing else: the keys come as it is played
// (the server's rooms, the tools' matches).
RunPlan seededPlan(std::uint32_t seed);

// Why the plan cannot run, in one line; "" when it can.
std::string planProblem(const RunPlan& plan);

}  // namespace vorx
