#include "host/sdl/sdl_presenter.h"

namespace vorx {

namespace {

// The picture's colours are 0xAARRGGBB; these formats hold them as they are.
bool holdsPictureColours(Uint32 format) {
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
    keepsOutput_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SdlPresenter::~SdlPresenter() { dropTextures(); }

void SdlPresenter::dropTextures() {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    scaled_ = nullptr;
    scaledWidth_ = scaledHeight_ = 0;
}

bool SdlPresenter::ensureTexture() {
    if (scaled_ != nullptr && scaledWidth_ == layout_.width && scaledHeight_ == layout_.height) return true;
    dropTextures();
    scaled_ = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STREAMING, layout_.width, layout_.height);
    if (scaled_ == nullptr) return false;
    SDL_SetTextureBlendMode(scaled_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeNearest);
    scaledWidth_ = layout_.width;
    scaledHeight_ = layout_.height;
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
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (w != outputWidth_ || h != outputHeight_) redrawAll();  // a new window surface, or a new size
    outputWidth_ = w;
    outputHeight_ = h;
    layout_ = layoutFrame(w, h);
    SDL_SetRenderTarget(renderer_, nullptr);
    if (layout_.width <= 0 || !ensureTexture()) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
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
    if (area.width > 0 && area.height > 0 && SDL_LockTexture(scaled_, &part, &pixels, &pitch) == 0) {
        scaler_.scale(picture, area, static_cast<std::uint32_t*>(pixels), pitch / 4);
        SDL_UnlockTexture(scaled_);
        scaled = true;
    }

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

std::vector<std::uint32_t> SdlPresenter::readOutput(int& width, int& height) const {
    width = height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (out.empty() || SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), width * 4) != 0)
        out.clear();
    return out;
}

}  // namespace vorx
