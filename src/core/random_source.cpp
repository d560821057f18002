#include "core/random_source.h"

namespace vorx {

void RandomSource::seed(std::uint32_t s) {
    if (locked_) return;
    engine_.seed(s);
}

void RandomSource::lockSeed(std::uint32_t s) {
    locked_ = false;
    seed(s);
    locked_ = true;
}

void RandomSource::queueValues(const std::deque<float>& values) {
    queued_.insert(queued_.end(), values.begin(), values.end());
}

float RandomSource::next() {
    ++draws_;
    if (!queued_.empty()) {
        float v = queued_.front();
        queued_.pop_front();
        return v;
    }
    // 24 random bits: every value is exact in single precision and below 1.
    return static_cast<float>(engine_() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace vorx
