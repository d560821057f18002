#include "host/sdl/x11_window_loss.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace vorx {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// Xlib has one error handler for the whole process, so what it watches for
// is kept here. One window host is open at a time.
struct Watched {
    bool installed = false;
    Display* display = nullptr;
    Window window = 0;
    bool lost = false;
    XErrorHandler previous = nullptr;
};
Watched watched;

int onXError(Display* display, XErrorEvent* error) {
    // A window that is gone is a bad window, or a bad drawable to draw
    // into. SDL talks to the server over more than one connection; the
    // window's number is the same on all of them. Other errors about the
    // window (asking for the focus too early, say) are no sign of its end.
    const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (gone && watched.window != 0 && error->resourceid == watched.window) {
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

X11WindowLoss::X11WindowLoss() {
    if (watched.installed) return;
    watched = Watched{};
    watched.installed = installed_ = true;
    watched.previous = XSetErrorHandler(onXError);
}

X11WindowLoss::~X11WindowLoss() {
    if (!installed_) return;
    XSetErrorHandler(watched.previous);
    watched = Watched{};
}

void X11WindowLoss::watch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!installed_ || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    watched.display = info.info.x11.display;
    watched.window = info.info.x11.window;
    watched.lost = false;
}

void X11WindowLoss::settle() const {
    if (installed_ && watched.display != nullptr) XSync(watched.display, False);
}

bool X11WindowLoss::lost() const { return installed_ && watched.lost; }

#else

X11WindowLoss::X11WindowLoss() = default;
X11WindowLoss::~X11WindowLoss() = default;
void X11WindowLoss::watch(SDL_Window*) {}
void X11WindowLoss::settle() const {}
bool X11WindowLoss::lost() const { return false; }

#endif

}  // namespace vorx
