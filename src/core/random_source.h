#pragma once
// The game's random source: uniform single-precision values in [0, 1).

#include <cstdint>
#include <deque>
#include <random>

namespace vorx {

class RandomSource {
public:
    RandomSource() { seed(1); }

    void seed(std::uint32_t s);
    // Fix the seed: later seeding from the clock is ignored (tests, replays).
    void lockSeed(std::uint32_t s);
    bool seedLocked() const { return locked_; }
    // Values handed out, in order, before the generator takes over.
    void queueValues(const std::deque<float>& values);
    float next();
    std::uint64_t draws() const { return draws_; }

private:
    std::mt19937 engine_;
    std::deque<float> queued_;
    std::uint64_t draws_ = 0;
    bool locked_ = false;
};

}  // namespace vorx
