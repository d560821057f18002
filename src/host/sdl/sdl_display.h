#pragma once
// Where the window goes and what draws into it: SDL's video opened on a real
// display, and the renderer the window uses.

#include <SDL.h>

#include <stdexcept>
#include <string>

namespace vorx {

// There is no display to open a window on. SDL would otherwise fall back
// to a driver that draws nowhere, and the game would sit there unseen.
struct NoDisplay : std::runtime_error {
    explicit NoDisplay(const std::string& why);
};

// Opens SDL's video on a desktop (X11 or Wayland, whatever SDL finds); its
// offscreen and dummy drivers only when SDL_VIDEODRIVER asks for them.
// Throws NoDisplay when there is none.
void openVideo();

// Whether the picture goes straight into the window's own pixels, with no
// renderer at all: unless SDL_RENDER_DRIVER asks for one, and when the
// window's pixels hold the picture's colours as they are. The picture is
// scaled on the processor either way (see SdlPresenter), so an OpenGL
// driver gains nothing, and where OpenGL is itself software (no GPU driver,
// a virtual machine, a remote desktop) it costs a dozen threads, several
// milliseconds of CPU a frame and tens of megabytes.
bool drawOnWindowSurface(SDL_Window* window);

// The renderer SDL_RENDER_DRIVER asks for, else SDL's software renderer.
// Null when no renderer works.
SDL_Renderer* createRenderer(SDL_Window* window, bool vsync);

// The format to scale the picture into for `renderer`: the window's own for
// the software renderer, so that showing it is a plain copy.
Uint32 pictureFormat(SDL_Renderer* renderer, SDL_Window* window);

}  // namespace vorx
