#pragma once
// What the game needs of the machine it runs on: a keyboard buffer, a way to
// wait, the time of day, a text console and a bell. The screen reaches the
// host only through the waits: every wait hands it the current picture,
// and a host that shows the screen shows it while the game waits (the game
// draws between waits and never asks for a frame itself). Each host under
// src/host implements it: the SDL window (host/sdl), the headless host of
// the script runner and the tools (host/script) and the browser page
// (host/web); the server plays each room's game on a host of its own
// (server/room_game.cpp). Hosts in front of those stand between the game
// and any of them: ReplayHost plays a replay, VirtualClockHost keeps the
// run's own time of day (both host/common), the online host plays a room's
// keys (online/online_host.h). The window's icon is drawn on a host that
// only keeps the picture (host/common/tank_icon.cpp). docs/architecture.md
// says what each member must do and how to add a host.

#include <string>
#include <string_view>

namespace vorx {

struct Screen;

struct TimeOfDay {
    int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

// Players are numbered 1..4, as their tanks are. Every key wait names the
// player the key belongs to: the one whose name is being typed, the one
// whose tank's turn it is, and the first player for the title, the options
// and the prompts between rounds and at the end. A host that plays for
// several people (online) lets only that player's key through; the others
// may ignore it.
inline constexpr int kFirstPlayer = 1;

enum class StopReason { WindowClosed, WaitingForKey, Budget };

// Thrown by a host to end the program from inside any wait: the window was
// closed, a script ran out of keys, or a run used up its delay budget.
struct HostStop {
    StopReason reason;
};

class Host {
public:
    virtual ~Host() = default;

    // The oldest key in the keyboard buffer, "" when none is waiting.
    virtual std::string takeKey() = 0;
    // Block until a key is waiting, keeping the picture shown; the key
    // belongs to player `asked` (1..4).
    virtual void waitForKey(const Screen& screen, int asked) = 0;
    // Wait `units` hundredths of a second (one delay unit is 10 ms).
    virtual void waitDelay(double units, const Screen& screen) = 0;
    virtual TimeOfDay timeOfDay() = 0;
    // The text console, used before the screen opens.
    virtual void consoleWrite(std::string_view text) = 0;
    virtual void bell() = 0;
};

}  // namespace vorx
