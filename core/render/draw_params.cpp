/*
 * Builds the geometry of a textured quad from a draw record. Combine folds a parent record into a
 * child's, and ComputeQuad lays out a box, reorders its corners for stored-turned pixels, flips it
 * and applies the transform last, so flips act in local space. Flips move corners and leave uvRect
 * alone.
 */
#include "core/render/draw_params.h"

#include <utility>

namespace TS50 {

TDrawParams::TDrawParams(const TVec2& position, float alpha, float scale, int32_t flags) : alpha(alpha), flags(flags) {
  // Scaling comes first: the next line overwrites the translation row, so the position itself is
  // not scaled.
  if (scale != 1.0f) transform.Scale(scale);
  transform[2] = TVec3(position.x, position.y, 1.0f);
}

TDrawParams TDrawParams::Combine(const TDrawParams& parent) const {
  TDrawParams combined = *this;
  combined.transform = transform * parent.transform;
  combined.alpha = alpha * parent.alpha;
  // Exclusive or lets two flips cancel: a child with 0x01 under a parent with 0x03 ends with 0x02.
  // The parent's other flags are masked off.
  combined.flags = flags ^ (parent.flags & (kFlipHorizontal | kFlipVertical));
  if (blendMode == -1) combined.blendMode = parent.blendMode;
  return combined;
}

bool ComputeQuad(const TDrawParams& params, int width, int height, bool noFlipCentre, TVec2 corners[4],
                 TVec2 uvRect[2]) {
  TRect rect(0, 0, width, height);
  float w = static_cast<float>(width);
  float h = static_cast<float>(height);
  const bool turned = (params.flags & kSourceRotated) != 0;
  if (params.flags & kUseSourceRect) {
    rect = params.sourceRect;
    w = static_cast<float>(rect.Width());
    h = static_cast<float>(rect.Height());
    // A stored rectangle of 20 x 50 pixels is drawn as a 50 x 20 box.
    if (turned) std::swap(w, h);
  }

  const TVec2 origin = (params.flags & kUseRegistrationPoint) ? -params.registrationPoint : TVec2(-w * 0.5f, -h * 0.5f);
  const TVec2 box[4] = {origin, origin + TVec2(w, 0.0f), origin + TVec2(w, h), origin + TVec2(0.0f, h)};
  // A stored-turned image starts its fan one corner on, so the stored top row runs down the
  // quad's right side.
  for (int k = 0; k < 4; ++k) corners[k] = box[turned ? (k + 1) % 4 : k];

  const bool inPlace = noFlipCentre || (params.flags & kFlipInPlace) != 0;
  if (params.flags & kFlipVertical) {
    if (inPlace) {
      // Corners 0 and 2 are diagonal, as are 1 and 3, so exchanging y swaps top and bottom in
      // either corner order.
      std::swap(corners[0].y, corners[2].y);
      std::swap(corners[1].y, corners[3].y);
    } else {
      for (int k = 0; k < 4; ++k) corners[k].y = -corners[k].y;
    }
  }
  if (params.flags & kFlipHorizontal) {
    if (inPlace) {
      std::swap(corners[0].x, corners[2].x);
      std::swap(corners[1].x, corners[3].x);
    } else {
      for (int k = 0; k < 4; ++k) corners[k].x = -corners[k].x;
    }
  }
  for (int k = 0; k < 4; ++k) corners[k] = corners[k] * params.transform;

  // Dividing by a zero size would hand NaN texture coordinates to the device.
  if (width <= 0 || height <= 0) {
    uvRect[0] = uvRect[1] = TVec2();
    return false;
  }
  const float textureWidth = static_cast<float>(width);
  const float textureHeight = static_cast<float>(height);
  // The divisor is the whole texture, not the rectangle: columns 64 to 128 of 256 give u from 0.25
  // to 0.5.
  uvRect[0] = TVec2(static_cast<float>(rect.left) / textureWidth, static_cast<float>(rect.top) / textureHeight);
  uvRect[1] = TVec2(static_cast<float>(rect.right) / textureWidth, static_cast<float>(rect.bottom) / textureHeight);
  return true;
}

}  // namespace TS50
