/*
 * Converts points between window and picture pixels, one axis at a time, by way of the client
 * area. PicturePixelUnder scales first and then subtracts the centring offset;
 * WindowPixelOverPicture undoes this in reverse, adding the offset before it scales.
 */
#include "sys/window/pointer_mapping.h"

#include <cmath>

namespace TS50::winfw {
namespace {

bool Scaled(int windowSize, int clientSize) { return windowSize > 0 && clientSize > 0; }

// Where the picture starts in the client area: centred, in whole pixels as the renderer places it.
int PictureOffset(int clientSize, int pictureSize) {
  // A picture larger than the client area starts at 0, not at a negative offset; 640 in 800 starts
  // at 80.
  if (pictureSize <= 0 || pictureSize > clientSize) return 0;
  return (clientSize - pictureSize) / 2;
}

int PictureSize(int clientSize, int pictureSize) { return pictureSize > 0 ? pictureSize : clientSize; }

}  // namespace

int ClientPixelUnder(int x, int windowSize, int clientSize) {
  if (!Scaled(windowSize, clientSize)) return x;
  // Floor rounds negative x down where a bare cast would round towards 0. Window 1600 over client
  // 800: x = 3 gives 3.5 * 800 / 1600 = 1.75, so 1.
  return static_cast<int>(std::floor((x + 0.5) * clientSize / windowSize));
}

int WindowPixelOver(int c, int windowSize, int clientSize) {
  if (!Scaled(windowSize, clientSize)) return c;
  return static_cast<int>(std::floor((c + 0.5) * windowSize / clientSize));
}

bool PicturePixelUnder(const PictureView& view, int x, int y, PicturePixel* pixel) {
  if (x < 0 || y < 0 || x >= view.windowWidth || y >= view.windowHeight) return false;
  const int clientX = ClientPixelUnder(x, view.windowWidth, view.clientWidth);
  const int clientY = ClientPixelUnder(y, view.windowHeight, view.clientHeight);
  const PicturePixel found{clientX - PictureOffset(view.clientWidth, view.pictureWidth),
                           clientY - PictureOffset(view.clientHeight, view.pictureHeight)};
  // The band before the picture gives negative values, the band after it values from the picture's
  // size up.
  if (found.x < 0 || found.y < 0 || found.x >= PictureSize(view.clientWidth, view.pictureWidth) ||
      found.y >= PictureSize(view.clientHeight, view.pictureHeight)) {
    return false;
  }
  *pixel = found;
  return true;
}

PicturePixel WindowPixelOverPicture(const PictureView& view, PicturePixel pixel) {
  return PicturePixel{
      WindowPixelOver(pixel.x + PictureOffset(view.clientWidth, view.pictureWidth), view.windowWidth,
                      view.clientWidth),
      WindowPixelOver(pixel.y + PictureOffset(view.clientHeight, view.pictureHeight), view.windowHeight,
                      view.clientHeight)};
}

}  // namespace TS50::winfw
