#include "host/sdl/sharp_scaler.h"

#include <algorithm>
#include <cstring>

#include "core/screen.h"

namespace vorx {

namespace {

// `a` and `b` mixed channel by channel, `share` 256ths of `b`, rounded.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t share) {
    const std::uint32_t keep = 256 - share;
    std::uint32_t rb = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * share + 0x00800080u) >> 8;
    std::uint32_t ag = ((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * share + 0x00800080u;
    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::taps(int shown, int native, int enlargement) {
    std::vector<Tap> out(static_cast<std::size_t>(std::max(shown, 0)));
    const long long enlarged = static_cast<long long>(native) * enlargement;
    for (int i = 0; i < shown; ++i) {
        // The output pixel's centre in enlarged pixels, less half a pixel:
        // ((2i + 1) * enlarged / shown - 1) / 2, kept as a fraction.
        long long twice = (2LL * i + 1) * enlarged - shown;
        long long first = twice >= 0 ? twice / (2LL * shown) : -1;
        long long rest = twice - first * 2LL * shown;
        Tap& t = out[static_cast<std::size_t>(i)];
        if (first < 0) {
            t.from = t.to = 0;  // before the first pixel's centre: that pixel alone
            continue;
        }
        long long second = std::min(first + 1, enlarged - 1);
        t.from = static_cast<int>(first / enlargement);
        t.to = static_cast<int>(second / enlargement);
        t.share = t.from == t.to ? 0 : static_cast<std::uint32_t>((rest * 256 + shown) / (2LL * shown));
        // A share that rounds to all or nothing is one pixel alone.
        if (t.share == 256) t.from = t.to;
        if (t.share == 0 || t.share == 256) {
            t.to = t.from;
            t.share = 0;
        }
    }
    return out;
}

void SharpScaler::resize(const FrameLayout& f) {
    if (f.width == width_ && f.height == height_ && f.scaleX == scaleX_ && f.scaleY == scaleY_) return;
    width_ = f.width;
    height_ = f.height;
    scaleX_ = f.scaleX;
    scaleY_ = f.scaleY;
    columns_ = taps(width_, kScreenWidth, scaleX_);
    rows_ = taps(height_, kScreenHeight, scaleY_);
    across_.assign(static_cast<std::size_t>(std::max(width_, 0)) * kScreenHeight, 0);
}

void SharpScaler::scale(std::span<const std::uint32_t, kPicturePixels> picture, std::uint32_t* out, int pitch) {
    const auto width = static_cast<std::size_t>(width_);
    if (width == 0) return;
    // Across first, once per picture row...
    for (std::size_t y = 0; y < kScreenHeight; ++y) {
        const std::uint32_t* in = picture.data() + y * kScreenWidth;
        std::uint32_t* row = across_.data() + y * width;
        for (std::size_t x = 0; x < width; ++x) {
            const Tap& t = columns_[x];
            row[x] = t.share == 0 ? in[t.from] : mix(in[t.from], in[t.to], t.share);
        }
    }
    // ...then down: most output rows are a copy of one of those.
    for (std::size_t y = 0; y < rows_.size(); ++y) {
        const Tap& t = rows_[y];
        std::uint32_t* dest = out + y * static_cast<std::size_t>(pitch);
        const std::uint32_t* a = across_.data() + static_cast<std::size_t>(t.from) * width;
        if (t.share == 0) {
            std::memcpy(dest, a, width * sizeof *dest);
            continue;
        }
        const std::uint32_t* b = across_.data() + static_cast<std::size_t>(t.to) * width;
        for (std::size_t x = 0; x < width; ++x) dest[x] = a[x] == b[x] ? a[x] : mix(a[x], b[x], t.share);
    }
}

}  // namespace vorx
