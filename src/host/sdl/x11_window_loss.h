#pragma once
// A window destroyed from outside, by another program rather than through
// the window manager's close button (`xdotool windowclose` does it), leaves
// SDL drawing into a window that no longer exists. Xlib's answer to the
// errors that follow is to print them and end the program with status 1.
// While a watch is alive, errors about its window are taken to mean just
// that the window is gone: nothing is printed and a quit event is queued,
// so the game ends as it does when the window is closed. Other X errors go
// where they went before. Does nothing for windows that are not X11 ones.

#include <SDL.h>

namespace vorx {

class X11WindowLoss {
public:
    explicit X11WindowLoss(SDL_Window* window);
    ~X11WindowLoss();
    X11WindowLoss(const X11WindowLoss&) = delete;
    X11WindowLoss& operator=(const X11WindowLoss&) = delete;

    // Waits until the X server has answered everything asked of it so far,
    // so errors about the window arrive while the watch still takes them
    // (before the display is closed).
    void settle() const;
    bool lost() const;

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace vorx
