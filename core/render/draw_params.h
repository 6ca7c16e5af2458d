// The draw record every texture draw consumes, and the geometry of a textured quad: corner
// positions, texture coordinates, flips and the 90-degree turn of stored-turned images.
#pragma once

#include <cstdint>

#include "core/base/math/color.h"
#include "core/base/math/mat3.h"
#include "core/base/math/rect.h"
#include "core/base/math/vec.h"

namespace TS50 {

enum TDrawFlags : int32_t {
  kFlipHorizontal = 0x01,
  kFlipVertical = 0x02,
  kUseSourceRect = 0x04,
  // Place the registration point at the local origin; otherwise the image is centred on it.
  kUseRegistrationPoint = 0x08,
  // Flips mirror the quad within its own box instead of about the local origin.
  kFlipInPlace = 0x10,
  // The source pixels are stored turned by 90 degrees (atlas entries); the quad turns them back.
  kSourceRotated = 0x20,
};

struct TDrawParams {
  TDrawParams() = default;
  // Identity transform scaled by scale (when it is not exactly 1) and moved to position.
  TDrawParams(const TVec2& position, float alpha, float scale, int32_t flags);

  // This record composed with its parent's: child transform first, alphas multiplied, the
  // parent's flips added, the parent's blend mode when this one has none. Colour, registration
  // point and source rectangle stay this record's.
  TDrawParams Combine(const TDrawParams& parent) const;

  TMat3 transform;
  TVec2 registrationPoint;  // image pixels from the top-left corner
  TColor color{1.0f, 1.0f, 1.0f, 1.0f};  // r, g and b tint the vertices; a is not used
  float alpha = 1.0f;
  TRect sourceRect;  // texture pixels, used with kUseSourceRect
  int32_t flags = 0;
  int32_t blendMode = -1;  // a TBlendMode, or -1 for the 2D effect's current one
};

// The corners and texture rectangle of a texture of width x height drawn with params. Corners are
// in drawing order (a triangle fan), each multiplied by the transform; uvRect[0] is the top-left
// and uvRect[1] the bottom-right texture coordinate of the rectangle drawn. noFlipCentre makes
// every flip mirror in place. False, with all texture coordinates 0, when the texture has no
// size to divide by.
bool ComputeQuad(const TDrawParams& params, int width, int height, bool noFlipCentre, TVec2 corners[4],
                 TVec2 uvRect[2]);

}  // namespace TS50
