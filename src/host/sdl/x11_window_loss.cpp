#include "host/sdl/x11_window_loss.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace vorx {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// Xlib has one error handler for the whole process, so the window it is
// watching for is kept here. One window host is open at a time.
struct Watched {
    Display* display = nullptr;
    Window window = 0;
    bool lost = false;
    XErrorHandler previous = nullptr;
};
Watched watched;

int onXError(Display* display, XErrorEvent* error) {
    if (display == watched.display && error->resourceid == watched.window) {
        if (!watched.lost) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        watched.lost = true;
        return 0;
    }
    return watched.previous != nullptr ? watched.previous(display, error) : 0;
}

}  // namespace

X11WindowLoss::X11WindowLoss(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (watched.display != nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return;
    display_ = info.info.x11.display;
    window_ = info.info.x11.window;
    watched.display = info.info.x11.display;
    watched.window = info.info.x11.window;
    watched.lost = false;
    watched.previous = XSetErrorHandler(onXError);
}

X11WindowLoss::~X11WindowLoss() {
    if (display_ == nullptr) return;
    settle();
    XSetErrorHandler(watched.previous);
    watched = Watched{};
}

void X11WindowLoss::settle() const {
    if (display_ != nullptr) XSync(static_cast<Display*>(display_), False);
}

bool X11WindowLoss::lost() const { return display_ != nullptr && watched.lost; }

#else

X11WindowLoss::X11WindowLoss(SDL_Window*) {}
X11WindowLoss::~X11WindowLoss() = default;
void X11WindowLoss::settle() const {}
bool X11WindowLoss::lost() const { return false; }

#endif

}  // namespace vorx
