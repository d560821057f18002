#pragma once
// A room's own game, played by the server from the room's seed and the keys
// it accepts. It runs on a fiber of its own: the game's blocking loops run
// until they wait for a key the room has not accepted yet, and there the
// fiber gives the thread back. A waiting room so holds no thread, only its
// game and the few pages of stack the fiber has used.
//
// Delays take no time and move the run's own clock on, as in every run that
// other machines must agree with, so the game played here is the one every
// client plays from the same keys.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/context/fiber.hpp>

#include "core/game.h"
#include "host/common/run_chain.h"

namespace vorx::server {

class RoomGame {
public:
    // Plays from start-up to the first key wait.
    explicit RoomGame(std::uint32_t seed);
    // Ends the game where it waits (unwinding its fiber).
    ~RoomGame();
    RoomGame(const RoomGame&) = delete;
    RoomGame& operator=(const RoomGame&) = delete;

    // The seat (1..4) whose key the game waits for; 0 once it has ended.
    int asked() const { return ended_ ? 0 : asked_; }
    bool ended() const { return ended_; }
    // Why the game stopped with an error (it has then ended); empty while
    // it runs or when it ended as games end.
    const std::string& failure() const { return failure_; }
    // Gives the waiting game one key and plays on to its next key wait.
    void play(const std::string& key);

    const Game& game() const { return *game_; }

    // The lockstep digest the game's state had at the first key wait after
    // the turn that ended last, with the number of keys played then;
    // nothing before the first turn has ended.
    struct Check {
        std::uint64_t keys = 0;
        std::string digest;
    };
    const std::optional<Check>& lastCheck() const { return lastCheck_; }

private:
    class FiberHost;
    struct Switches;
    void resume();

    std::unique_ptr<Switches> switches_;
    std::unique_ptr<FiberHost> host_;
    // The run put together as every client puts it: its seed locked, its
    // own clock of the day in front of the fiber's host.
    std::unique_ptr<RunChain> chain_;
    std::unique_ptr<Game> game_;
    boost::context::fiber fiber_;
    boost::context::fiber caller_;  // where the fiber returns to when it waits
    std::optional<std::string> pending_;  // the key handed over, until the game takes it
    bool stopping_ = false, ended_ = false, turnEnded_ = false;
    int asked_ = 1;
    std::uint64_t keysPlayed_ = 0;
    std::optional<Check> lastCheck_;
    std::string failure_;
};

}  // namespace vorx::server
