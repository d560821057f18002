#pragma once
// Where the 320 x 200 picture goes in the window. The picture is shown at
// 4:3, each pixel 1.2 times as tall as it is wide (the shape the circles are
// drawn for), as large as the window allows and centred between black bars.
// To keep it crisp at any size the picture is first enlarged by whole
// numbers with hard pixel edges, to the multiple at or above its size in the
// window, and that is then smoothly scaled down to fit: every row and column
// comes out the same size and only the edges between pixels are softened.

namespace vorx {

struct FrameLayout {
    int x = 0, y = 0, width = 0, height = 0;  // the picture in output pixels
    int scaleX = 1, scaleY = 1;               // the whole-number enlargement
};

FrameLayout layoutFrame(int outputWidth, int outputHeight);

// The window size to open with: the largest whole multiple of 320 x 240
// that fits comfortably (within about four fifths) in the usable desktop.
struct WindowSize {
    int width, height;
};
WindowSize comfortableWindowSize(int desktopWidth, int desktopHeight);

}  // namespace vorx
