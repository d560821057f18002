#pragma once
// A host without a window: the screen stays in memory, keys come from a
// script (or a callback), and delays advance a virtual clock instantly while
// counting the units waited.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/host.h"
#include "host/common/key_list.h"
#include "host/common/run_clock.h"

namespace vorx {

// The delay units a run may wait when no budget is given: about 28 hours
// of play, more than any match takes.
inline constexpr double kDefaultDelayBudget = 10000000.0;

class HeadlessHost : public Host {
public:
    HeadlessHost() = default;

    void pushKey(std::string_view key) { keys_.push_back(key); }
    void pushKeys(const KeyList& keys) { keys_.append(keys); }
    std::size_t keysLeft() const { return keys_.size() - next_; }

    // Asked for one more key whenever the script has none left; returning
    // nothing ends the run as "waiting for a key".
    std::function<std::optional<std::string>()> keySource;
    // Makes keySource hand over `keys` one at a time, each only when the game
    // waits for a key, so that onKeyWait sees every key wait (a key already
    // in the buffer is read without one). The game reads keys only when it
    // waits for them, so it plays exactly as with all of them typed ahead.
    void feedKeys(KeyList keys);
    // Called whenever the game waits for a key (before the key is taken);
    // asked() then says whose key it is.
    std::function<void()> onKeyWait;
    // Called with every key the game takes, as it takes it.
    std::function<void(const std::string&)> onKeyTaken;
    // The player the latest key wait asked (1..4), 0 before the first.
    int asked() const { return asked_; }

    // Total delay units after which the run is stopped (StopReason::Budget).
    double maxUnits = kDefaultDelayBudget;
    double unitsWaited() const { return units_; }
    // The virtual time of day at the start; it advances with every delay.
    TimeOfDay startTime = kRunClockStart;

    const std::string& console() const { return console_; }
    int bells() const { return bells_; }
    std::uint64_t keysTaken() const { return keysTaken_; }

    std::string takeKey() override;
    void waitForKey(const Screen& screen, int asked) override;
    void waitDelay(double units, const Screen& screen) override;
    TimeOfDay timeOfDay() override;
    void consoleWrite(std::string_view text) override { console_.append(text); }
    void bell() override { ++bells_; }

private:
    KeyList keys_;
    std::size_t next_ = 0;  // the next key of keys_ to give
    double units_ = 0.0;
    int asked_ = 0;
    std::string console_;
    int bells_ = 0;
    std::uint64_t keysTaken_ = 0;
};

}  // namespace vorx
