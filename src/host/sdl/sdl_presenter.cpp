#include "host/sdl/sdl_presenter.h"

namespace vorx {

SdlPresenter::SdlPresenter(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) targetsWork_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
}

SdlPresenter::~SdlPresenter() { dropTextures(); }

void SdlPresenter::dropTextures() {
    if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    enlarged_ = source_ = nullptr;
    enlargedX_ = enlargedY_ = 0;
}

bool SdlPresenter::ensureTextures() {
    if (source_ == nullptr) {
        source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                    kScreenHeight);
        if (source_ == nullptr) return false;
        SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    }
    if (!targetsWork_) return true;
    if (enlarged_ != nullptr && enlargedX_ == layout_.scaleX && enlargedY_ == layout_.scaleY) return true;
    if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
    enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  kScreenWidth * layout_.scaleX, kScreenHeight * layout_.scaleY);
    if (enlarged_ == nullptr) {
        // No render targets after all: the picture is scaled in one step.
        targetsWork_ = false;
        enlargedX_ = enlargedY_ = 0;
        return true;
    }
    SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    enlargedX_ = layout_.scaleX;
    enlargedY_ = layout_.scaleY;
    return true;
}

void SdlPresenter::draw(std::span<const std::uint32_t, kPicturePixels> picture) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    layout_ = layoutFrame(w, h, info.max_texture_width, info.max_texture_height);

    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (layout_.width <= 0 || !ensureTextures()) return;
    SDL_UpdateTexture(source_, nullptr, picture.data(), kScreenWidth * 4);

    SDL_Rect dest{layout_.x, layout_.y, layout_.width, layout_.height};
    if (targetsWork_ && enlarged_ != nullptr && SDL_SetRenderTarget(renderer_, enlarged_) == 0) {
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, enlarged_, nullptr, &dest);
    } else {
        SDL_RenderCopy(renderer_, source_, nullptr, &dest);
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
