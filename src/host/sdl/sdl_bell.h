#pragma once
// The bell: a short tone through SDL audio, as the PC's speaker beeped at
// an over-long typed line. Without a sound device it stays silent, and
// nothing about it ever stops the game.
//
// The sound device is opened only for the tone and closed again once it has
// played, so a game waiting for a key keeps no audio running.

#include <SDL.h>

#include <chrono>

namespace vorx {

class SdlBell {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kRate = 44100;
    static constexpr int kFrequency = 880;
    static constexpr auto kLength = std::chrono::milliseconds(120);

    SdlBell() = default;
    ~SdlBell();
    SdlBell(const SdlBell&) = delete;
    SdlBell& operator=(const SdlBell&) = delete;

    void ring();
    // Closes the device once the tone is over; called from the host's waits.
    void tick(Clock::time_point now);
    // While a tone plays, tick wants calling again at over().
    bool playing() const { return device_ != 0; }
    Clock::time_point over() const { return over_; }
    // Whether the last ring reached a sound device.
    bool heard() const { return heard_; }

private:
    void close();
    static bool startAudio();

    bool triedAudio_ = false;
    bool haveAudio_ = false;
    SDL_AudioDeviceID device_ = 0;
    Clock::time_point over_{};
    bool heard_ = false;
};

}  // namespace vorx
