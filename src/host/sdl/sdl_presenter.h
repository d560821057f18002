#pragma once
// Draws the picture into a renderer's output: through a whole-number
// enlargement with hard pixel edges into a render target, then smoothly
// scaled down into the 4:3 rectangle of layoutFrame, black around it.

#include <SDL.h>

#include <cstdint>
#include <span>
#include <vector>

#include "host/sdl/frame_layout.h"
#include "host/sdl/picture.h"

namespace vorx {

class SdlPresenter {
public:
    explicit SdlPresenter(SDL_Renderer* renderer);
    ~SdlPresenter();
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    // Renders one frame to the renderer's output (without presenting it).
    void draw(std::span<const std::uint32_t, kPicturePixels> picture);
    // Textures are lost with the renderer's device; they are made again.
    void dropTextures();

    const FrameLayout& layout() const { return layout_; }
    // The output in 0xAARRGGBB after draw(), for checks of what is shown.
    std::vector<std::uint32_t> readOutput(int& width, int& height) const;

private:
    bool ensureTextures();

    SDL_Renderer* renderer_;
    SDL_Texture* source_ = nullptr;
    SDL_Texture* enlarged_ = nullptr;
    int enlargedX_ = 0, enlargedY_ = 0;
    bool targetsWork_ = true;
    FrameLayout layout_;
};

}  // namespace vorx
