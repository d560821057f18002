#pragma once
// The page's online run: the room the address names (room=new or
// room=CODE), played on the page's browser host through the online host on
// the browser's WebSocket, with the page's online panel (online_panel.js)
// told of every change: the room and its link, the seats and who is
// connected, whose key the game waits for, the chat, and the seat's token
// for taking the seat back after a reload.

#include <memory>
#include <string>

#include "core/game.h"
#include "host/web/web_host.h"
#include "host/web/web_params.h"

namespace vorx {

class WebOnline {
public:
    // The room's plan from the address; the server is the page's own.
    explicit WebOnline(const WebParams& params);
    ~WebOnline();

    // Builds the hosts in front of `edge` and plays the program on `game`'s
    // place: the game is made here, on the chain's host, into `game`.
    void run(WebHost& edge, std::unique_ptr<Game>& game);

    void chat(const std::string& text);
    void takeOver(int seat);
    // The delay units the game has waited, as the room's other machines count.
    double unitsWaited() const;
    // The game waits for a key the room has not sent yet.
    bool waiting() const;
    // The status as JSON: room, link, seat, asked, keys, accepted,
    // connected, line ("connecting", "connected", "reconnecting", "gave
    // up"), ahead, waiting (the game waits for a key), notTaken,
    // notTakenWhy, gaveUp, seats, watchers, error.
    std::string statusJson() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace vorx
