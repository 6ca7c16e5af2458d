// How a window's pixels under the pointer map to the pixels of what it shows: the client area (the back
// buffer), scaled to fill the window, and the game's picture centred inside that (a letterbox leaves
// bands around it). Pure arithmetic, shared by the input's mapping and the pointer's placing.
#pragma once

namespace TS50::winfw {

// The client area's pixel under the centre of the window's pixel x, along one axis of a window `windowSize`
// pixels long that shows `clientSize` of the client area (0 for either: shown unscaled).
int ClientPixelUnder(int x, int windowSize, int clientSize);
// The window's pixel that holds the centre of the client area's pixel c: the one that maps back to c
// wherever the window is at least as large as what it shows.
int WindowPixelOver(int c, int windowSize, int clientSize);

// What a window shows and at which size. A picture of size 0 fills the client area.
struct PictureView {
  int windowWidth = 0;
  int windowHeight = 0;
  int clientWidth = 0;
  int clientHeight = 0;
  int pictureWidth = 0;
  int pictureHeight = 0;
};

struct PicturePixel {
  int x = 0;
  int y = 0;
  bool operator==(const PicturePixel&) const = default;
};

// The picture's pixel under the window's pixel (x, y); false when that is off the picture (outside the
// window, or on a letterbox's band).
bool PicturePixelUnder(const PictureView& view, int x, int y, PicturePixel* pixel);
// The window's pixel over the picture's pixel.
PicturePixel WindowPixelOverPicture(const PictureView& view, PicturePixel pixel);

}  // namespace TS50::winfw
