// The rectangle packer of the texture atlas: places images on one page by splitting the free space
// into a two-way tree, turning an image by 90 degrees where that fits better. Every cut leaves a
// one-pixel gap, so neighbouring entries never touch.
#pragma once

#include <functional>
#include <vector>

#include "core/base/math/rect.h"

namespace TS50 {

// One image to place: its own size, which packing never changes, and what the last pack made of it.
// Every pack starts afresh from the size, so a pack run again (a build given up for a display change)
// inherits nothing from the one before.
struct TImageInfo {
  virtual ~TImageInfo() = default;

  int width = 0;
  int height = 0;
  bool noRotate = false;
  // The image's place on the page, width and height exchanged when rotated; empty and unturned when the
  // last pack did not place it.
  TRect rect;
  bool rotated = false;
};

// Packs infos into pageRect, largest first (by the larger side, then the smaller; a no-rotate image
// by height, then width; a stable sort, so equal keys keep their order). infos is reordered: the
// placed ones first (in the tree's pre-order), then the rest in the order they failed. Returns the
// number placed.
int PackRectangles(const TRect& pageRect, std::vector<TImageInfo*>& infos);

struct TPagePacking {
  int width = 0;
  int height = 0;
  int placed = 0;  // the first `placed` infos, as PackRectangles leaves them
  bool aborted = false;
};

// Sizes one page for infos (every side at most maxSide; an empty set is not sized) and packs them:
// about the square root of their area, the width a power of two, at least 32 by 32; while some do
// not fit, the shorter side grows by a twelfth of an octave, until the height reaches maxSide.
// shouldAbort is asked before each attempt.
TPagePacking PackPage(std::vector<TImageInfo*>& infos, int maxSide, const std::function<bool()>& shouldAbort);

}  // namespace TS50
