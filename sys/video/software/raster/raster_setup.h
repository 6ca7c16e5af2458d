// Everything one draw call needs to turn primitives into pixels, gathered from the device state once per
// call, and the vertices it works on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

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

  bool operator==(const ScreenVertex&) const = default;
};

// The texture-coordinate registers a vertex program hands to the pixel program, four floats each.
constexpr int kProgramRegisters = 4;
using ProgramRegister = std::array<float, 4>;
using Varyings = std::array<ProgramRegister, kProgramRegisters>;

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

  bool operator==(const StageSetup&) const = default;
};

// Every level a sampler may read: one chain for a 2D texture, six (in face order) for a cube texture.
struct TextureLevels {
  int levelCount = 1;
  int faceCount = 1;
  std::vector<TexelView> views;  // face-major: views[face * levelCount + level]

  const TexelView& View(int face, int level) const { return views[static_cast<std::size_t>(face * levelCount + level)]; }
};

// Mip levels and faces share no memory with the draw: they stay put until every draw that reads them is
// finished, like level 0.
struct SamplerSetup {
  bool bound = false;  // a 2D texture with texels is set on this sampler
  bool cube = false;   // a cube texture is set: levels holds its faces
  TexelView texels;    // level 0 of a 2D texture
  DWORD addressU = D3DTADDRESS_WRAP;
  DWORD addressV = D3DTADDRESS_WRAP;
  D3DCOLOR border = 0;
  DWORD magFilter = D3DTEXF_POINT;
  DWORD minFilter = D3DTEXF_POINT;
  DWORD mipFilter = D3DTEXF_NONE;
  int baseLevel = 0;       // the most detailed level mipmapping reads (MAXMIPLEVEL)
  float lodBias = 0.0f;
  std::shared_ptr<const TextureLevels> levels;  // set when levels below level 0 may be read, or for a cube

  bool operator==(const SamplerSetup&) const = default;
};

class PixelProgram;

// What a draw with programs needs per pixel: the program, its samplers and its constants as they were
// when the draw was made.
constexpr int kProgramSamplers = 4;
constexpr int kPixelProgramConstants = 8;
struct ProgramSetup {
  const PixelProgram* pixelProgram = nullptr;
  std::array<SamplerSetup, kProgramSamplers> samplers;
  std::array<ProgramRegister, kPixelProgramConstants> constants{};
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

  bool operator==(const BlendSetup&) const = default;
};

struct PixelSetup {
  StageSetup stage;
  SamplerSetup sampler;
  bool specularEnable = false;  // the specular colour is added after the stage
  std::shared_ptr<const ProgramSetup> program;  // set when a pixel program replaces the stage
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

  bool operator==(const PixelSetup&) const = default;
};

struct RasterSetup {
  // Viewport, scissor and target(s) intersected: inside the target, or all 0 when empty.
  PixelRect clip;
  DWORD cullMode = D3DCULL_CCW;
  DWORD fillMode = D3DFILL_SOLID;
  DWORD shadeMode = D3DSHADE_GOURAUD;
  bool lastPixel = true;
  bool fastPaths = true;

  bool operator==(const RasterSetup&) const = default;
};

struct DrawSetup {
  PixelSetup pixel;
  RasterSetup raster;

  bool operator==(const DrawSetup&) const = default;
};

// What one fragment carries into the pixel pipeline.
struct FragmentInput {
  float z = 0.0f;
  Channels diffuse{255, 255, 255, 255};
  Channels specular{0, 0, 0, 0};
  std::int64_t s = 0;  // texture coordinates in 1/128 texel
  std::int64_t t = 0;
  bool magnify = true;  // the footprint is at most one texel: the magnification filter applies
  float lod = 0.0f;     // log2 of the footprint in level-0 texels, read when the sampler has mip levels
};

// Texture coordinates are resolved to 1/2^7 texel before sampling, which is also the precision of the
// bilinear weights.
constexpr int kSubTexelBits = 7;
constexpr std::int64_t kSubTexelOne = std::int64_t{1} << kSubTexelBits;

}  // namespace TS50::video
