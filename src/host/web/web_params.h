#pragma once
// The page's address parameters, read from its query ("?seed=7&speed=0"):
//   seed=N       lock the seed of the random source (0 to 4294967295), as
//                the script runner's --seed does
//   keys=TEXT    keys in the script runner's notation, typed ahead before
//                the keyboard takes over
//   replay=URL   a replay file to load and play
//   speed=X      the keys given ahead (keys=, replay= or a match link) play
//                X times faster (0.25 to 16; 0: in no time), as the window's
//                --speed; from the first key a person types the game keeps
//                its own pace
//   room=new     make an online room on the page's server (with seed=N
//                its seed, with public listed on the server's front page)
//   room=CODE    join the online room CODE (with seat=N that seat, with
//                watch as a spectator)
// The page hands them over already split and decoded by the browser's own
// URLSearchParams (page_panel.js): "+" is a space, %-escapes are read, and
// a broken escape is kept as written, as browsers do.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/common/input_error.h"
#include "host/common/key_list.h"

namespace vorx {

struct WebParams {
    std::optional<std::uint32_t> seed;
    KeyList keys;  // as the keyboard delivers them
    std::optional<std::string> replay;
    double speed = 1.0;
    bool speedGiven = false;
    // Online: "new", a room code, or none.
    std::optional<std::string> room;
    std::optional<int> seat;
    bool watch = false, listed = false;
};

// A parameter's name and value, decoded.
using WebParameter = std::pair<std::string, std::string>;

// Refuses an unknown or repeated parameter, a value out of range and keys
// the notation cannot read, naming the first found, and parameters that do
// not go together (a room with keys, a replay or a speed; seat= or watch
// without a room to join; public without a new one).
InputRead<WebParams> readWebParams(const std::vector<WebParameter>& parameters);

}  // namespace vorx
