// The rectangle packer of the texture atlas: places images on one page by splitting the free space
// into a two-way tree, turning an image by 90 degrees where that fits better. Every cut leaves a
// one-pixel gap, so neighbouring entries never touch.
#pragma once

#include <vector>

#include "core/base/math/rect.h"

namespace TS50 {

// One image to place. Before packing the rect is (0, 0, width, height); after packing it is the
// image's place on the page, with width and height exchanged when rotated.
struct TImageInfo {
  virtual ~TImageInfo() = default;

  TRect rect;
  bool rotated = false;
  bool noRotate = false;

  // Undoes a turn of an earlier pack: the rect is (0, 0, width, height) of the image again.
  void TurnBack();
};

// Packs infos into pageRect, largest first (by the larger side, then the smaller; a no-rotate image
// by height, then width; a stable sort, so equal keys keep their order). infos is reordered: the
// placed ones first (in the tree's pre-order), then the rest in the order they failed. Returns the
// number placed.
int PackRectangles(const TRect& pageRect, std::vector<TImageInfo*>& infos);

}  // namespace TS50
