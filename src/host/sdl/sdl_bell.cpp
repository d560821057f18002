#include "host/sdl/sdl_bell.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <unistd.h>

namespace vorx {

SdlBell::~SdlBell() {
    close();
    if (haveAudio_) SDL_AudioQuit();
}

// SDL's own choice of sound system, except that those that go straight to
// the sound card (ALSA, and sndio, which does so through ALSA) are not asked
// when the machine has no sound card at all: they would only fill the
// terminal with complaints. A sound system named in SDL_AUDIODRIVER is used
// as given.
bool SdlBell::startAudio() {
    if (SDL_getenv("SDL_AUDIODRIVER") != nullptr) return SDL_AudioInit(nullptr) == 0;
    bool soundCards = access("/dev/snd", F_OK) == 0;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const char* name = SDL_GetAudioDriver(i);
        bool needsCard = SDL_strcmp(name, "alsa") == 0 || SDL_strcmp(name, "sndio") == 0;
        if (needsCard && !soundCards) continue;
        if (SDL_strcmp(name, "disk") == 0 || SDL_strcmp(name, "dummy") == 0) continue;
        if (SDL_AudioInit(name) == 0) return true;
    }
    return false;
}

void SdlBell::close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
}

void SdlBell::ring() {
    heard_ = false;
    if (!triedAudio_) {
        triedAudio_ = true;
        haveAudio_ = startAudio();
    }
    if (!haveAudio_) return;
    close();
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return;

    // A square wave, softened at both ends so it starts and stops without
    // a click, at a modest volume.
    int samples = static_cast<int>(kRate * std::chrono::duration<double>(kLength).count());
    int ramp = kRate / 200;
    std::vector<Sint16> tone(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        double phase = std::fmod(static_cast<double>(i) * kFrequency / kRate, 1.0);
        double envelope = std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(samples - i) / ramp});
        tone[static_cast<std::size_t>(i)] = static_cast<Sint16>((phase < 0.5 ? 1 : -1) * 6000 * envelope);
    }
    if (SDL_QueueAudio(device_, tone.data(), static_cast<Uint32>(tone.size() * sizeof(Sint16))) != 0) {
        close();
        return;
    }
    SDL_PauseAudioDevice(device_, 0);
    over_ = Clock::now() + kLength + std::chrono::milliseconds(100);
    heard_ = true;
}

void SdlBell::tick(Clock::time_point now) {
    if (device_ != 0 && now >= over_ && SDL_GetQueuedAudioSize(device_) == 0) close();
    // Should a slow device still hold some of the tone, look again soon.
    if (device_ != 0 && now >= over_) over_ = now + std::chrono::milliseconds(50);
}

}  // namespace vorx
