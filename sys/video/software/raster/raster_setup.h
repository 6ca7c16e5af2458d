// Everything one draw call needs to turn primitives into pixels, gathered from the device state once per
// call, and the vertices it works on.
#pragma once

#include <array>
#include <cstdint>

#include "sys/video/d3d_types.h"
#include "sys/video/software/raster/pixel_views.h"

namespace TS50::video {

// Colour channels in memory order: blue, green, red, alpha, each 0..255.
using Channels = std::array<int, 4>;
enum ChannelIndex { kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3 };

inline Channels UnpackColor(std::uint32_t color) {
  return {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF), static_cast<int>((color >> 16) & 0xFF),
          static_cast<int>(color >> 24)};
}

inline std::uint32_t PackColor(const Channels& c) {
  return static_cast<std::uint32_t>(c[kBlue]) | (static_cast<std::uint32_t>(c[kGreen]) << 8) |
         (static_cast<std::uint32_t>(c[kRed]) << 16) | (static_cast<std::uint32_t>(c[kAlpha]) << 24);
}

// A vertex after transformation: render-target pixel coordinates with pixel centres on integers.
struct ScreenVertex {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double rhw = 1.0;
  Channels diffuse{255, 255, 255, 255};
  Channels specular{0, 0, 0, 0};
  double u = 0.0;
  double v = 0.0;
  bool valid = false;  // finite and within the rasteriser's coordinate range
};

// Screen coordinates beyond this magnitude are rejected: the fixed-point edge arithmetic stays exact
// within it.
constexpr double kMaxScreenCoordinate = 1048576.0;

struct StageSetup {
  DWORD colorOp = D3DTOP_MODULATE;
  DWORD colorArg1 = D3DTA_TEXTURE;
  DWORD colorArg2 = D3DTA_CURRENT;
  DWORD alphaOp = D3DTOP_SELECTARG1;
  DWORD alphaArg1 = D3DTA_TEXTURE;
  DWORD alphaArg2 = D3DTA_CURRENT;
  D3DCOLOR constant = 0;
};

struct SamplerSetup {
  bool bound = false;  // a texture with texels is set on stage 0
  TexelView texels;
  DWORD addressU = D3DTADDRESS_WRAP;
  DWORD addressV = D3DTADDRESS_WRAP;
  D3DCOLOR border = 0;
  DWORD magFilter = D3DTEXF_POINT;
  DWORD minFilter = D3DTEXF_POINT;
};

struct BlendSetup {
  bool enabled = false;
  DWORD srcColor = D3DBLEND_ONE;
  DWORD dstColor = D3DBLEND_ZERO;
  DWORD colorOp = D3DBLENDOP_ADD;
  DWORD srcAlpha = D3DBLEND_ONE;
  DWORD dstAlpha = D3DBLEND_ZERO;
  DWORD alphaOp = D3DBLENDOP_ADD;
  D3DCOLOR factor = 0xFFFFFFFF;
};

struct PixelSetup {
  StageSetup stage;
  SamplerSetup sampler;
  D3DCOLOR textureFactor = 0xFFFFFFFF;
  bool alphaTest = false;
  DWORD alphaFunc = D3DCMP_ALWAYS;
  int alphaRef = 0;
  bool depthTest = false;  // a depth buffer is bound and enabled
  bool depthWrite = false;
  DWORD depthFunc = D3DCMP_LESSEQUAL;
  bool depthClip = false;  // fragments outside [depthMin, depthMax] are dropped, else clamped
  float depthMin = 0.0f;
  float depthMax = 1.0f;
  BlendSetup blend;
  DWORD writeMask = 0xF;
  ColorTarget color;
  DepthTarget depth;
};

struct RasterSetup {
  PixelRect clip;  // viewport, scissor and target(s) intersected
  DWORD cullMode = D3DCULL_CCW;
  DWORD fillMode = D3DFILL_SOLID;
  DWORD shadeMode = D3DSHADE_GOURAUD;
  bool lastPixel = true;
  bool fastPaths = true;
};

struct DrawSetup {
  PixelSetup pixel;
  RasterSetup raster;
};

// What one fragment carries into the pixel pipeline.
struct FragmentInput {
  float z = 0.0f;
  Channels diffuse{255, 255, 255, 255};
  Channels specular{0, 0, 0, 0};
  std::int64_t s = 0;  // texture coordinates in 1/128 texel
  std::int64_t t = 0;
  bool magnify = true;  // the footprint is at most one texel: the magnification filter applies
};

// Texture coordinates are resolved to 1/2^7 texel before sampling, which is also the precision of the
// bilinear weights.
constexpr int kSubTexelBits = 7;
constexpr std::int64_t kSubTexelOne = std::int64_t{1} << kSubTexelBits;

}  // namespace TS50::video
