#pragma once
// Delays keep to one timeline, in the window and in the page alike: a delay
// that follows closely on the one before ends `length` after that one's
// end, not after its own start, so the little that each wake-up, each frame
// and the game's own drawing take is not added up over a flight or a
// blast. After a key wait, or a pause longer than kDelayTimelineSlack, a
// new timeline starts.

#include <chrono>
#include <optional>

namespace vorx {

// How far behind its timeline a run of delays may fall and still catch up.
inline constexpr std::chrono::milliseconds kDelayTimelineSlack{50};

// `Time` is a point on the host's clock and `Duration` a length on it
// (std::chrono's, or milliseconds as plain numbers).
template <class Time, class Duration>
class DelayTimeline {
public:
    explicit DelayTimeline(Duration slack) : slack_(slack) {}

    // When a delay of `length` that begins `now` ends.
    Time delayEnd(Time now, Duration length) {
        Time end = last_ && now - *last_ <= slack_ ? *last_ + length : now + length;
        last_ = end;
        return end;
    }
    // The next delay starts a timeline of its own (a key wait came between).
    void restart() { last_.reset(); }

private:
    Duration slack_;
    std::optional<Time> last_;  // where the last delay ended
};

}  // namespace vorx
