#pragma once
// Draws the picture into a renderer's output: scaled on the processor into a
// streaming texture the size of the 4:3 rectangle of layoutFrame (see
// sharp_scaler.h), which the renderer copies as it is, black bars around it.
// The texture keeps its pixels between frames, so only the part of it that
// shows pixels of the picture that changed is scaled again; and where the
// renderer's output keeps its pixels too (the software renderer's does),
// only that part is copied.
// Scaling here rather than in the renderer keeps a frame cheap everywhere:
// the renderer only copies pixels, so SDL's software renderer does it well
// and no OpenGL driver (a software one least of all) has to be loaded.

#include <SDL.h>

#include <cstdint>
#include <span>
#include <vector>

#include "host/common/frame_layout.h"
#include "host/common/picture.h"
#include "host/common/sharp_scaler.h"

namespace vorx {

class SdlPresenter {
public:
    // `pixelFormat` is the format to make the texture in: the window's own
    // for the software renderer, so the copy is a plain copy.
    explicit SdlPresenter(SDL_Renderer* renderer, Uint32 pixelFormat = SDL_PIXELFORMAT_ARGB8888);
    // Without a renderer: the picture is scaled straight into the window's
    // own pixels and only the part that changed is sent to the display.
    // Needs the window's surface in a format of the picture's colours
    // (canDrawOnSurface); the window then takes no renderer.
    explicit SdlPresenter(SDL_Window* window);
    static bool canDrawOnSurface(SDL_Window* window);
    ~SdlPresenter();
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    // Renders one frame to the output, then shows it.
    void draw(std::span<const std::uint32_t, kPicturePixels> picture);
    void present();
    void outputSize(int& width, int& height) const;
    // Textures are lost with the renderer's device; they are made again.
    void dropTextures();
    // The window's pixels were lost or changed from outside (exposed,
    // resized, shown again): the next frame draws all of the output.
    void redrawAll() { wholeOutput_ = true; }

    const FrameLayout& layout() const { return layout_; }
    // The output in 0xAARRGGBB after draw(), for checks of what is shown.
    std::vector<std::uint32_t> readOutput(int& width, int& height) const;

private:
    bool ensureTexture();
    void fillBars();
    void drawOnSurface(std::span<const std::uint32_t, kPicturePixels> picture);

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // the window's, when drawn on it
    SDL_Rect toSend_{};               // what present() sends of it
    SDL_Renderer* renderer_ = nullptr;
    Uint32 format_;
    SDL_Texture* scaled_ = nullptr;
    int scaledWidth_ = 0, scaledHeight_ = 0;
    SharpScaler scaler_;
    FrameLayout layout_;
    bool keepsOutput_ = false;
    bool wholeOutput_ = true;
    int outputWidth_ = 0, outputHeight_ = 0;
};

}  // namespace vorx
