#include "server/room_game.h"

#include <boost/context/protected_fixedsize_stack.hpp>

#if defined(__SANITIZE_ADDRESS__)
#define VORX_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORX_FIBER_ASAN 1
#endif
#endif
#ifdef VORX_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

#include "host/common/run_clock.h"
#include "online/lockstep_digest.h"

namespace vorx::server {

namespace ctx = boost::context;

namespace {

// Generous for the game's deepest calls; only the pages it touches become
// memory, the rest is address space (and a guard page below catches an
// overflow).
constexpr std::size_t kStackBytes = 256 * 1024;

struct Unwind {};  // thrown through the game to end it where it waits

// The fiber's stack as the allocator gave it, for the address sanitizer.
struct RecordingStack {
    ctx::protected_fixedsize_stack inner{kStackBytes};
    ctx::stack_context* seen;
    ctx::stack_context allocate() {
        ctx::stack_context s = inner.allocate();
        *seen = s;
        return s;
    }
    void deallocate(ctx::stack_context& s) noexcept { inner.deallocate(s); }
};

}  // namespace

// A sanitized build is told of every switch between the thread's stack and
// the fiber's, so that it does not take a throw on the fiber (the game's
// end) for a stack overflow. Elsewhere these do nothing.
struct RoomGame::Switches {
    ctx::stack_context fiberStack;
    void* callerFake = nullptr;
    void* fiberFake = nullptr;
    const void* callerBottom = nullptr;
    std::size_t callerSize = 0;

    void intoFiber() {
#ifdef VORX_FIBER_ASAN
        __sanitizer_start_switch_fiber(&callerFake, static_cast<char*>(fiberStack.sp) - fiberStack.size,
                                       fiberStack.size);
#endif
    }
    void backInCaller() {
#ifdef VORX_FIBER_ASAN
        __sanitizer_finish_switch_fiber(callerFake, nullptr, nullptr);
#endif
    }
    void inFiber() {
#ifdef VORX_FIBER_ASAN
        __sanitizer_finish_switch_fiber(fiberFake, &callerBottom, &callerSize);
#endif
    }
    void outOfFiber(bool ending) {
#ifdef VORX_FIBER_ASAN
        __sanitizer_start_switch_fiber(ending ? nullptr : &fiberFake, callerBottom, callerSize);
#else
        (void)ending;
#endif
    }
};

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
            room_.lastCheck_ = Check{room_.keysPlayed_, online::lockstepDigest(*room_.game_, room_.chain_->unitsWaited())};
        }
        room_.switches_->outOfFiber(false);
        room_.caller_ = std::move(room_.caller_).resume();
        room_.switches_->inFiber();
        if (room_.stopping_) throw Unwind{};
    }
    // Delays take no time; the run's clock in front counts them.
    void waitDelay(double, const Screen&) override {}
    TimeOfDay timeOfDay() override { return kRunClockStart; }
    void consoleWrite(std::string_view) override {}
    void bell() override {}

private:
    RoomGame& room_;
};

RoomGame::RoomGame(std::uint32_t seed)
    : switches_(std::make_unique<Switches>()), host_(std::make_unique<FiberHost>(*this)),
      chain_(std::make_unique<RunChain>(seededPlan(seed))),
      game_(std::make_unique<Game>(chain_->build(*host_))) {
    game_->afterTurn = [this] { turnEnded_ = true; };
    RecordingStack stack;
    stack.seen = &switches_->fiberStack;
    fiber_ = ctx::fiber(std::allocator_arg, stack, [this](ctx::fiber&& caller) {
        switches_->inFiber();
        caller_ = std::move(caller);
        // Nothing may leave the fiber's first function (that would end the
        // process): a game that fails ends here, and the room says so.
        try {
            chain_->run(*game_);
        } catch (const Unwind&) {
        } catch (const HostStop&) {
        } catch (const ctx::detail::forced_unwind&) {
            throw;  // the fiber's own unwinding, which it must finish
        } catch (const std::exception& e) {
            failure_ = *e.what() ? e.what() : "an error without a message";
        } catch (...) {
            failure_ = "an error of no known kind";
        }
        ended_ = true;
        switches_->outOfFiber(true);
        return std::move(caller_);
    });
    resume();
}

RoomGame::~RoomGame() {
    if (fiber_) {
        stopping_ = true;
        resume();
    }
}

void RoomGame::resume() {
    switches_->intoFiber();
    fiber_ = std::move(fiber_).resume();
    switches_->backInCaller();
}

void RoomGame::play(const std::string& key) {
    if (ended_) return;
    pending_ = key;
    ++keysPlayed_;
    resume();
}

}  // namespace vorx::server
