/*
 * Puts the picture on screen by one of two paths, chosen by which constructor ran: through a
 * streaming texture and a renderer, or straight into the window's surface when window_ is set.
 * Each frame is a draw() followed by a present(). Both paths share the scaler, which yields the
 * area that changed, and wholeOutput_, which asks for everything, black bars included, to be
 * painted again. A change of output size, a new surface or a new texture sets that flag, and it is
 * cleared only once a full frame has been painted.
 */
#include "host/sdl/sdl_presenter.h"

namespace vorx {

namespace {

// The picture's colours are 0xAARRGGBB; these formats hold them as they are.
bool holdsPictureColours(Uint32 format) {
    // SDL's RGB888 is 32 bits wide with an unused top byte, so it takes the same words as
    // ARGB8888.
    return format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
}

}  // namespace

SdlPresenter::SdlPresenter(SDL_Renderer* renderer, Uint32 pixelFormat)
    : renderer_(renderer),
      format_(holdsPictureColours(pixelFormat) ? pixelFormat : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888)) {
    // The software renderer draws straight into the window's pixels, which
    // stay as they were drawn from frame to frame; what other renderers
    // draw into is undefined after each frame is presented.
    SDL_RendererInfo info{};
    // If the query fails this stays false, which costs a full copy each frame but relies on
    // nothing left over from the last one.
    keepsOutput_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SdlPresenter::SdlPresenter(SDL_Window* window) : window_(window), format_(SDL_GetWindowPixelFormat(window)) {}

// Asking for the surface attaches one to the window, so call this only on a window that has no
// renderer.
bool SdlPresenter::canDrawOnSurface(SDL_Window* window) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    return s != nullptr && holdsPictureColours(s->format->format) && s->format->BytesPerPixel == 4;
}

// The renderer has to be alive still: destroying it frees its textures too, and scaled_ would then
// be freed twice.
SdlPresenter::~SdlPresenter() { dropTextures(); }

// Both sizes stay 0 when SDL cannot tell them, which readOutput() turns into an empty result.
void SdlPresenter::outputSize(int& width, int& height) const {
    width = height = 0;
    if (window_ == nullptr) {
        SDL_GetRendererOutputSize(renderer_, &width, &height);
    } else if (SDL_Surface* s = SDL_GetWindowSurface(window_)) {
        width = s->w;
        height = s->h;
    }
}

// On the surface path a draw that changed nothing leaves toSend_ empty and nothing is sent.
// Clearing it afterwards keeps a second call from sending the same part again.
void SdlPresenter::present() {
    if (window_ == nullptr) {
        SDL_RenderPresent(renderer_);
    } else if (toSend_.w > 0 && toSend_.h > 0) {
        SDL_UpdateWindowSurfaceRects(window_, &toSend_, 1);
    }
    toSend_ = {};
}

void SdlPresenter::drawOnSurface(std::span<const std::uint32_t, kPicturePixels> picture) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr || !holdsPictureColours(s->format->format)) return;
    // A new surface (a new size, or lost) holds nothing yet.
    if (s != surface_ || s->w != outputWidth_ || s->h != outputHeight_) redrawAll();
    // Kept only to notice a replacement at the next draw; the surface belongs to the window and is
    // not freed here.
    surface_ = s;
    outputWidth_ = s->w;
    outputHeight_ = s->h;
    layout_ = layoutFrame(s->w, s->h);
    const SDL_Rect all{0, 0, s->w, s->h};
    if (layout_.width <= 0) {
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
        // No room for the picture: the output is all black. Returning before wholeOutput_ is
        // cleared keeps a pending full redraw for the next frame.
        toSend_ = all;
        return;
    }
    scaler_.resize(layout_);
    // The bars and the whole picture are due, so the scaler must not leave out parts it has scaled
    // before.
    if (wholeOutput_) scaler_.forget();
    SharpScaler::Area area = scaler_.changed(picture);
    if (area.width > 0 && area.height > 0 && (!SDL_MUSTLOCK(s) || SDL_LockSurface(s) == 0)) {
        auto* pixels = static_cast<std::uint32_t*>(s->pixels);
        // SDL gives the pitch in bytes, while the scaler counts in 32-bit pixels.
        const int pitch = s->pitch / 4;
        // The area is relative to the picture's rectangle, so its offset is added. With the
        // rectangle at (80, 0), the area at (10, 5) and a pitch of 800, writing starts at pixel 5
        // * 800 + 80 + 10 = 4090.
        scaler_.scale(picture, area, pixels + (layout_.y + area.y) * pitch + layout_.x + area.x, pitch);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    }
    if (wholeOutput_) {
        const Uint32 black = SDL_MapRGB(s->format, 0, 0, 0);
        const int right = layout_.x + layout_.width, bottom = layout_.y + layout_.height;
        // Left, right, top, bottom. A 640x480 rectangle at (80, 0) in an 800x480 window gives side
        // bars 80 wide, at 0 and 720, and two of height 0 that the loop skips.
        const SDL_Rect bars[4] = {{0, 0, layout_.x, s->h},
                                  {right, 0, s->w - right, s->h},
                                  {0, 0, s->w, layout_.y},
                                  {0, bottom, s->w, s->h - bottom}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_FillRect(s, &bar, black);
        toSend_ = all;
        wholeOutput_ = false;
    } else if (area.width > 0 && area.height > 0) {
        toSend_ = {layout_.x + area.x, layout_.y + area.y, area.width, area.height};
    }
}

void SdlPresenter::dropTextures() {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    scaled_ = nullptr;
    scaledWidth_ = scaledHeight_ = 0;
}

// On failure scaled_ is null and the recorded size 0, so the next draw tries again.
bool SdlPresenter::ensureTexture() {
    if (scaled_ != nullptr && scaledWidth_ == layout_.width && scaledHeight_ == layout_.height) return true;
    dropTextures();
    scaled_ = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STREAMING, layout_.width, layout_.height);
    if (scaled_ == nullptr) return false;
    SDL_SetTextureBlendMode(scaled_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeNearest);
    scaledWidth_ = layout_.width;
    scaledHeight_ = layout_.height;
    // The new texture holds no picture yet: the scaler has to fill all of it, and the output has
    // to be copied whole.
    scaler_.forget();
    redrawAll();
    return true;
}

// Black where the picture is not: every output pixel is drawn each frame, so
// nothing needs clearing first.
void SdlPresenter::fillBars() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_Rect bars[2];
    int count = 0;
    if (layout_.x > 0) {
        bars[count++] = {0, 0, layout_.x, h};
        bars[count++] = {layout_.x + layout_.width, 0, w - layout_.x - layout_.width, h};
    } else if (layout_.y > 0) {
        bars[count++] = {0, 0, w, layout_.y};
        bars[count++] = {0, layout_.y + layout_.height, w, h - layout_.y - layout_.height};
    }
    if (count > 0) SDL_RenderFillRects(renderer_, bars, count);
}

void SdlPresenter::draw(std::span<const std::uint32_t, kPicturePixels> picture) {
    if (window_ != nullptr) {
        drawOnSurface(picture);
        return;
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (w != outputWidth_ || h != outputHeight_) redrawAll();  // a new window surface, or a new size
    outputWidth_ = w;
    outputHeight_ = h;
    layout_ = layoutFrame(w, h);
    // Drawing must land in the window even if a texture was left as the target.
    SDL_SetRenderTarget(renderer_, nullptr);
    if (layout_.width <= 0 || !ensureTexture()) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        // Only black was drawn, so the next frame cannot build on this output.
        redrawAll();
        return;
    }
    // The texture keeps what it was given: only the part showing pixels of
    // the picture that changed is scaled again.
    scaler_.resize(layout_);
    SharpScaler::Area area = scaler_.changed(picture);
    SDL_Rect part{area.x, area.y, area.width, area.height};
    void* pixels = nullptr;
    int pitch = 0;
    bool scaled = false;
    // Locking just the changed part makes `pixels` point at its top left corner, so no offset is
    // added as on the surface path. What is locked must be written in full, since SDL does not
    // promise the old pixels there.
    if (area.width > 0 && area.height > 0 && SDL_LockTexture(scaled_, &part, &pixels, &pitch) == 0) {
        scaler_.scale(picture, area, static_cast<std::uint32_t*>(pixels), pitch / 4);
        SDL_UnlockTexture(scaled_);
        scaled = true;
    }

    // The copy takes the whole texture, not only the part just scaled, because the rest of the
    // output may hold anything.
    if (wholeOutput_ || !keepsOutput_) {
        fillBars();
        SDL_Rect dest{layout_.x, layout_.y, layout_.width, layout_.height};
        SDL_RenderCopy(renderer_, scaled_, nullptr, &dest);
        wholeOutput_ = false;
    } else if (scaled) {
        SDL_Rect dest{layout_.x + area.x, layout_.y + area.y, area.width, area.height};
        SDL_RenderCopy(renderer_, scaled_, &part, &dest);
    }
}

// With a renderer, call this before present(), after which the output is undefined. A failed read
// gives an empty vector though width and height may be set.
std::vector<std::uint32_t> SdlPresenter::readOutput(int& width, int& height) const {
    outputSize(width, height);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (out.empty()) return out;
    bool read = false;
    if (window_ == nullptr) {
        read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), width * 4) == 0;
    } else if (SDL_Surface* s = SDL_GetWindowSurface(window_)) {
        read = SDL_ConvertPixels(width, height, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_ARGB8888,
                                 out.data(), width * 4) == 0;
    }
    if (!read) out.clear();
    return out;
}

}  // namespace vorx
