/*
 * Pure integer geometry: one function fits the picture into a given output size, the other picks
 * an opening window size from the desktop's.
 */
#include "host/common/frame_layout.h"

#include <algorithm>

#include "core/screen.h"

namespace vorx {

namespace {

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

int enlargement(int shown, int native) { return std::max(1, ceilDiv(shown, native)); }

}  // namespace

FrameLayout layoutFrame(int outputWidth, int outputHeight) {
    FrameLayout f;
    // An empty output keeps the defaults: zero size, both scales 1.
    if (outputWidth <= 0 || outputHeight <= 0) return f;
    if (outputWidth * 3 >= outputHeight * 4) {
        // Wider than 4:3: bars left and right.
        f.height = outputHeight;
        // Adding 3, half the divisor, rounds to nearest: 1920 x 1080 gives width 1440, x 240 and
        // scales 5 and 6.
        f.width = std::min(outputWidth, (outputHeight * 8 + 3) / 6);
    } else {
        // Taller than 4:3: bars above and below.
        f.width = outputWidth;
        f.height = std::min(outputHeight, (outputWidth * 6 + 4) / 8);
    }
    f.x = (outputWidth - f.width) / 2;
    f.y = (outputHeight - f.height) / 2;
    f.scaleX = enlargement(f.width, kScreenWidth);
    f.scaleY = enlargement(f.height, kScreenHeight);
    return f;
}

WindowSize comfortableWindowSize(int desktopWidth, int desktopHeight) {
    // The tighter direction decides: 1920 x 1080 allows 4 and 3, so 960 x 720.
    int fit = std::min(desktopWidth * 4 / 5 / 320, desktopHeight * 4 / 5 / 240);
    int scale = std::max(1, fit);
    return {320 * scale, 240 * scale};
}

}  // namespace vorx
