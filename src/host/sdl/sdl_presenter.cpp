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
      format_(holdsPictureColours(pixelFormat) ? pixelFormat : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888)) {}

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
    layout_ = layoutFrame(w, h);
    SDL_SetRenderTarget(renderer_, nullptr);
    if (layout_.width <= 0 || !ensureTexture()) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        return;
    }
    // The texture keeps what it was given: only the part showing pixels of
    // the picture that changed is scaled again.
    scaler_.resize(layout_);
    SharpScaler::Area area = scaler_.changed(picture);
    SDL_Rect rect{area.x, area.y, area.width, area.height};
    void* pixels = nullptr;
    int pitch = 0;
    if (area.width > 0 && area.height > 0 && SDL_LockTexture(scaled_, &rect, &pixels, &pitch) == 0) {
        scaler_.scale(picture, area, static_cast<std::uint32_t*>(pixels), pitch / 4);
        SDL_UnlockTexture(scaled_);
    }

    fillBars();
    SDL_Rect dest{layout_.x, layout_.y, layout_.width, layout_.height};
    SDL_RenderCopy(renderer_, scaled_, nullptr, &dest);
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
