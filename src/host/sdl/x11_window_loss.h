#pragma once
// A window destroyed from outside, by another program rather than through
// the window manager's close button (`xdotool windowclose` does it), leaves
// SDL drawing into a window that no longer exists. Xlib's answer to the
// errors that follow is to print them and end the program with status 1.
// Here errors about the watched window are taken to mean just that the
// window is gone: nothing is printed and a quit event is queued, so the
// game ends as it does when the window is closed. Other X errors go where
// they went before. Nothing changes for windows that are not X11 ones.

#include <SDL.h>

namespace vorx {

class X11WindowLoss {
public:
    // Takes X errors from here on: made before SDL opens its display, SDL
    // hands errors on to it, and gives it back when it closes the display,
    // so it sees them to the very end.
    X11WindowLoss();
    ~X11WindowLoss();
    X11WindowLoss(const X11WindowLoss&) = delete;
    X11WindowLoss& operator=(const X11WindowLoss&) = delete;

    void watch(SDL_Window* window);
    // Waits until the X server has answered everything asked of it so far,
    // so that errors about the window arrive while the display is open.
    void settle() const;
    bool lost() const;

private:
    bool installed_ = false;
};

}  // namespace vorx
