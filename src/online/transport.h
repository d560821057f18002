#pragma once
// The line between a client's online host and its server: text frames in
// and out of one WebSocket. The window and the runner have one on Beast,
// the page one on the browser's WebSocket, the tests one in memory. The
// online host calls it only from the game's thread, at the game's waits.

#include <optional>
#include <stdexcept>
#include <string>

#include "core/host.h"

namespace vorx::online {

// The line cannot be opened, and trying again would not help: the server
// at the other end could not be trusted (its certificate does not verify).
// Thrown from connect(); the message is one line. A line is never opened
// in plain text in place of the one asked for.
struct LineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Transport {
public:
    enum class State { Connecting, Open, Closed };

    virtual ~Transport() = default;

    // Starts connecting, the first time or again after the line closed.
    // Throws LineError when no attempt can succeed.
    virtual void connect() = 0;
    virtual State state() const = 0;
    // Sends one frame; a frame sent while the line is not open is lost.
    virtual void send(const std::string& frame) = 0;
    // The oldest frame that has arrived and not been taken; none when none.
    virtual std::optional<std::string> receive() = 0;
    // Waits a little (about a hundredth of a second) for a frame, keeping
    // `inner` (the host nearer the edge) answering. By default the inner
    // host waits one delay unit: the window shows its frames, the page
    // hands the browser control, and the frames arrive meanwhile. A
    // transport whose edge host waits no time (the runner's) waits on its
    // line instead.
    virtual void idle(Host& inner, const Screen& screen) { inner.waitDelay(1.0, screen); }
    // Why the latest attempt to open the line failed, in one line (for the
    // line that says a client gave up); empty when none failed.
    virtual std::string problem() const { return {}; }
};

}  // namespace vorx::online
