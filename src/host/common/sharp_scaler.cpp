/*
 * Scales through two tables of taps, one for output columns and one for rows, which resize() works
 * out once per layout and must do before anything else. For each frame changed() compares the
 * picture with the one last scaled and finds, through the same tables, the output area that shows
 * the differences. scale() fills that area, first across into across_, then down into the output.
 * It also remembers the whole picture, so the area passed to it must cover every change in that
 * picture.
 */
#include "host/common/sharp_scaler.h"

#include <algorithm>
#include <cstring>

#include "core/screen.h"

namespace vorx {

namespace {

// `a` and `b` mixed channel by channel, `share` 256ths of `b`, rounded.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t share) {
    // Two channels are mixed at once, each in a 16-bit lane. keep and share add up to 256, so a
    // lane reaches at most 255 * 256 + 128 = 65408 and cannot carry into the next; the 128 rounds.
    // Channel values 0 and 255 at share 128 give (32640 + 128) >> 8 = 128.
    const std::uint32_t keep = 256 - share;
    std::uint32_t rb = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * share + 0x00800080u) >> 8;
    std::uint32_t ag = ((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * share + 0x00800080u;
    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

}  // namespace

// With shown 5, native 2 and enlargement 3, output pixel 2 has twice = 25, so first = 2 and rest =
// 5. Enlarged pixels 2 and 3 belong to picture pixels 0 and 1, and share = 1285 / 10 = 128, an
// even mix. The other four output pixels each lie within one picture pixel and copy it.
std::vector<SharpScaler::Tap> SharpScaler::taps(int shown, int native, int enlargement) {
    std::vector<Tap> out(static_cast<std::size_t>(std::max(shown, 0)));
    const long long enlarged = static_cast<long long>(native) * enlargement;
    for (int i = 0; i < shown; ++i) {
        // The output pixel's centre in enlarged pixels, less half a pixel:
        // ((2i + 1) * enlarged / shown - 1) / 2, kept as a fraction.
        long long twice = (2LL * i + 1) * enlarged - shown;
        // Integer division would turn a small negative value into 0, so that case gets its -1 by
        // hand. It arises when the rectangle is larger than the enlarged picture.
        long long first = twice >= 0 ? twice / (2LL * shown) : -1;
        long long rest = twice - first * 2LL * shown;
        Tap& t = out[static_cast<std::size_t>(i)];
        if (first < 0) {
            t.from = t.to = 0;  // before the first pixel's centre: that pixel alone
            continue;
        }
        // The last output pixels may lie past the last enlarged centre; the limit keeps `to`
        // inside the picture.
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
    // Output made for the old layout no longer fits the new taps, so the next area is all of it.
    whole_ = true;
}

namespace {

// The output columns or rows [first, end) that take any of picture pixels
// low..high: the taps go along the picture in order.
std::pair<int, int> shownBy(const std::vector<SharpScaler::Tap>& taps, int low, int high) {
    // Testing `to` here and `from` below keeps the mixed pixels at both edges, which show a
    // changed pixel only in part.
    auto first = std::find_if(taps.begin(), taps.end(), [&](const SharpScaler::Tap& t) { return t.to >= low; });
    auto end = std::find_if(first, taps.end(), [&](const SharpScaler::Tap& t) { return t.from > high; });
    return {static_cast<int>(first - taps.begin()), static_cast<int>(end - taps.begin())};
}

}  // namespace

SharpScaler::Area SharpScaler::changed(std::span<const std::uint32_t, kPicturePixels> picture) const {
    if (whole_ || last_.size() != picture.size()) return {0, 0, width_, height_};
    constexpr std::size_t rowBytes = kScreenWidth * sizeof(std::uint32_t);
    auto row = [](const std::uint32_t* p, int y) { return p + static_cast<std::size_t>(y) * kScreenWidth; };
    auto same = [&](int y) { return std::memcmp(row(picture.data(), y), row(last_.data(), y), rowBytes) == 0; };
    int top = 0, bottom = kScreenHeight - 1;
    while (top < kScreenHeight && same(top)) ++top;
    // From here on row `top` is known to differ, so the search up from the bottom stops there at
    // the latest.
    if (top == kScreenHeight) return {};
    while (same(bottom)) --bottom;
    int left = kScreenWidth, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const std::uint32_t *now = row(picture.data(), y), *before = row(last_.data(), y);
        // Only columns still outside left..right are compared, so the work shrinks as the range
        // widens.
        for (int x = 0; x < left; ++x)
            if (now[x] != before[x]) left = x;
        for (int x = kScreenWidth - 1; x > right; --x)
            if (now[x] != before[x]) right = x;
    }
    auto [x0, x1] = shownBy(columns_, left, right);
    auto [y0, y1] = shownBy(rows_, top, bottom);
    return {x0, y0, x1 - x0, y1 - y0};
}

void SharpScaler::scale(std::span<const std::uint32_t, kPicturePixels> picture, Area area, std::uint32_t* out,
                        int pitch) {
    // Returning here leaves whole_ and last_ alone, so a full write that is due stays due.
    if (area.width <= 0 || area.height <= 0) return;
    const auto width = static_cast<std::size_t>(width_);
    const auto x0 = static_cast<std::size_t>(area.x), x1 = x0 + static_cast<std::size_t>(area.width);
    const auto y0 = static_cast<std::size_t>(area.y), y1 = y0 + static_cast<std::size_t>(area.height);
    // Across first, once for each picture row the area shows...
    const auto top = static_cast<std::size_t>(rows_[y0].from);
    // Taps never step back, so the area's first and last rows bound the picture rows needed. Only
    // these rows, and only columns x0 to x1, are fresh in across_.
    const auto bottom = static_cast<std::size_t>(rows_[y1 - 1].to);
    for (std::size_t y = top; y <= bottom; ++y) {
        const std::uint32_t* in = picture.data() + y * kScreenWidth;
        std::uint32_t* across = across_.data() + y * width;
        for (std::size_t x = x0; x < x1; ++x) {
            const Tap& t = columns_[x];
            const std::uint32_t a = in[t.from], b = in[t.to];
            across[x] = a == b ? a : mix(a, b, t.share);
        }
    }
    // ...then down: most output rows are a copy of one of those.
    const std::size_t count = x1 - x0;
    for (std::size_t y = y0; y < y1; ++y) {
        const Tap& t = rows_[y];
        // `out` is the area's own top left corner, not the whole output's, hence y - y0.
        std::uint32_t* dest = out + (y - y0) * static_cast<std::size_t>(pitch);
        const std::uint32_t* a = across_.data() + static_cast<std::size_t>(t.from) * width + x0;
        if (t.share == 0) {
            std::memcpy(dest, a, count * sizeof *dest);
            continue;
        }
        const std::uint32_t* b = across_.data() + static_cast<std::size_t>(t.to) * width + x0;
        for (std::size_t x = 0; x < count; ++x) dest[x] = a[x] == b[x] ? a[x] : mix(a[x], b[x], t.share);
    }
    last_.assign(picture.begin(), picture.end());
    whole_ = false;
}

}  // namespace vorx
