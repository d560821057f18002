#include "server/room_game.h"

#include <boost/context/protected_fixedsize_stack.hpp>

#include "host/common/run_clock.h"
#include "online/lockstep_digest.h"
#include "shell/shell.h"

namespace vorx::server {

namespace ctx = boost::context;

namespace {

// Generous for the game's deepest calls; only the pages it touches become
// memory, the rest is address space (and a guard page below catches an
// overflow).
constexpr std::size_t kStackBytes = 256 * 1024;

struct Unwind {};  // thrown through the game to end it where it waits

}  // namespace

class RoomGame::FiberHost : public Host {
public:
    explicit FiberHost(RoomGame& room) : room_(room) {}

    std::string takeKey() override {
        if (!room_.pending_) return "";
        std::string k = std::move(*room_.pending_);
        room_.pending_.reset();
        return k;
    }
    void waitForKey(const Screen&, int asked) override {
        room_.asked_ = asked;
        if (room_.pending_) return;
        if (room_.turnEnded_) {
            room_.turnEnded_ = false;
            room_.lastCheck_ = Check{room_.keysPlayed_, online::lockstepDigest(*room_.game_, units_)};
        }
        room_.caller_ = std::move(room_.caller_).resume();
        if (room_.stopping_) throw Unwind{};
    }
    void waitDelay(double units, const Screen&) override { units_ += units; }
    TimeOfDay timeOfDay() override { return runClock(kRunClockStart, units_); }
    void consoleWrite(std::string_view) override {}
    void bell() override {}

    double units_ = 0.0;

private:
    RoomGame& room_;
};

RoomGame::RoomGame(std::uint32_t seed) : host_(std::make_unique<FiberHost>(*this)), game_(std::make_unique<Game>(*host_)) {
    game_->random.lockSeed(seed);
    game_->afterTurn = [this] { turnEnded_ = true; };
    fiber_ = ctx::fiber(std::allocator_arg, ctx::protected_fixedsize_stack(kStackBytes), [this](ctx::fiber&& caller) {
        caller_ = std::move(caller);
        try {
            runProgram(*game_);
        } catch (const Unwind&) {
        } catch (const HostStop&) {
        }
        ended_ = true;
        return std::move(caller_);
    });
    resume();
}

RoomGame::~RoomGame() {
    if (fiber_) {
        stopping_ = true;
        fiber_ = std::move(fiber_).resume();
    }
}

void RoomGame::resume() { fiber_ = std::move(fiber_).resume(); }

void RoomGame::play(const std::string& key) {
    if (ended_) return;
    pending_ = key;
    ++keysPlayed_;
    resume();
}

double RoomGame::unitsWaited() const { return host_->units_; }

}  // namespace vorx::server
