// Small value types shared by the renderer front end, its back end and the effects.
#pragma once

#include <cstdint>

namespace TS50 {

// How a drawn pixel combines with the target. Held by every effect; the device
// states of each mode are chosen by the back end.
enum TBlendMode : int32_t {
  kBlendNormal = 0,           // source x source alpha + destination x (1 - source alpha)
  kBlendOpaque = 1,           // blending off
  kBlendAdditiveAlpha = 2,    // source x source alpha + destination
  kBlendSubtractive = 3,      // destination x (1 - source colour)
  kBlendMultiplicative = 4,   // destination x source colour
  kBlendCopy = 5,             // source overwrites colour; alpha only while alpha writes are on
  kBlendAccumulateAlpha = 6,  // colour as normal; destination alpha + source alpha
};

enum TCullMode : int32_t {
  kCullNone = 1,
  kCullClockwise = 2,
  kCullCounterClockwise = 3,
};

enum TTextureFilter : int32_t {
  kFilterPoint = 0,
  kFilterLinear = 1,
};

enum TTextureAddress : int32_t {
  kAddressClamp = 0,
  kAddressWrap = 1,
  kAddressMirror = 2,
};

// Primitive types, with the device's values.
enum TPrimitiveType : int32_t {
  kPointList = 1,
  kLineList = 2,
  kLineStrip = 3,
  kTriangleList = 4,
  kTriangleStrip = 5,
  kTriangleFan = 6,
};

// Shade modes of the back end's render state.
enum TShadeMode : int32_t {
  kShadeWireframe = 0,  // wireframe until something turns it off
  kShadeFlat = 1,
  kShadeGouraud = 2,
  kShadeToon = 3,
  kShadeWireframeOnce = 4,  // wireframe for one draw call
};

}  // namespace TS50
