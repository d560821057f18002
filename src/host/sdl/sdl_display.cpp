#include "host/sdl/sdl_display.h"

#include <cstdlib>
#include <cstring>

#include "host/sdl/sdl_presenter.h"

namespace vorx {

namespace {

bool setting(const char* value) { return value != nullptr && *value != 0; }

bool fallbackDriver(const char* name) {
    return name != nullptr && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

}  // namespace

NoDisplay::NoDisplay(const std::string& why)
    : std::runtime_error("no display found (" + why + "); vorx-script plays the game without one") {}

void openVideo() {
    // SDL reads SDL_VIDEODRIVER from the environment through its hint.
    const bool driverChosen = setting(SDL_GetHint(SDL_HINT_VIDEODRIVER));
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!driverChosen && !setting(x11) && !setting(wayland))
        throw NoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
    // With one kind of desktop named, only its driver is tried: SDL's others
    // would have their say on stderr before it falls back (Wayland's client
    // library complains of XDG_RUNTIME_DIR without a Wayland desktop).
    if (!driverChosen && setting(x11) != setting(wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, setting(x11) ? "x11" : "wayland");
    const int failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (!driverChosen) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (failed != 0) {
        std::string error = SDL_GetError();
        if (driverChosen) throw std::runtime_error("Cannot open the display: " + error);
        throw NoDisplay(setting(x11) ? std::string("cannot open DISPLAY ") + x11 : error);
    }
    if (!driverChosen && fallbackDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw NoDisplay(setting(x11) ? std::string("cannot open DISPLAY ") + x11
                                     : std::string("cannot open WAYLAND_DISPLAY ") + wayland);
    }
}

bool drawOnWindowSurface(SDL_Window* window) {
    if (setting(SDL_GetHint(SDL_HINT_RENDER_DRIVER))) return false;
    // A window surface of its own, not one SDL backs with an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SdlPresenter::canDrawOnSurface(window);
}

SDL_Renderer* createRenderer(SDL_Window* window, bool vsync) {
    // A window surface of its own, not one SDL backs with an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* renderer = nullptr;
    if (setting(SDL_GetHint(SDL_HINT_RENDER_DRIVER)))
        renderer = SDL_CreateRenderer(window, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return renderer;
}

Uint32 pictureFormat(SDL_Renderer* renderer, SDL_Window* window) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0)
        return SDL_GetWindowPixelFormat(window);
    return SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace vorx
