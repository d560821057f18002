#pragma once
// How the native clients (the window, the runner) tell of their line to the
// room, in the same words: once when it is lost, once when it is back, and
// the end of the run when the online host gave it up or the room refused to
// take the client back.

#include <optional>
#include <string>
#include <utility>

#include "online/online_host.h"

namespace vorx::online {

class LineNews {
public:
    // `where`: the server as the lines show it (serverOf, room_options.h:
    // never a room's token).
    LineNews(std::string where, double reconnectForSeconds)
        : where_(std::move(where)), reconnectForSeconds_(reconnectForSeconds) {}

    // From onStatus, with the host's line now: the line for standard error
    // when it was lost ("lost the server at URL: reconnecting") or is back
    // ("back on the server at URL"), none otherwise. Throws OnlineGaveUp
    // once the host gave up, saying for how long and `problem` (the
    // transport's latest, Transport::problem()).
    std::optional<std::string> changed(Line now, const std::string& problem);

    // From onError: a refusal on a line not yet welcomed is the rejoin's
    // (the room is gone, or the seat no longer this client's), and asking
    // again would be refused again, so OnlineError is thrown.
    static void error(const OnlineStatus& status, const std::string& reason);

private:
    std::string where_;
    double reconnectForSeconds_;
    Line shown_ = Line::Connecting;
};

}  // namespace vorx::online
