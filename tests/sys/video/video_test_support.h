// Helpers for the device tests: a software device with a small back buffer, vertex layouts, quads and
// pixel access.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sys/video/device.h"
#include "sys/video/software/software_device.h"
#include "sys/video/software/software_direct3d.h"
#include "sys/video/surface_pixels.h"

namespace TS50::video::testing {

constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// Pre-transformed vertex (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1).
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);
constexpr DWORD kScreenFvf = 0x144;

// Untransformed coloured vertex (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), the 2D sprite format.
struct SpriteVertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
static_assert(sizeof(SpriteVertex) == 24);
constexpr DWORD kSpriteFvf = 0x142;

// The left-handed off-centre orthographic projection.
inline D3DMATRIX OrthoOffCenter(float l, float r, float b, float t, float zn, float zf) {
  D3DMATRIX m{};
  m.m[0][0] = 2.0f / (r - l);
  m.m[1][1] = 2.0f / (t - b);
  m.m[2][2] = 1.0f / (zf - zn);
  m.m[3][0] = (l + r) / (l - r);
  m.m[3][1] = (t + b) / (b - t);
  m.m[3][2] = zn / (zn - zf);
  m.m[3][3] = 1.0f;
  return m;
}

// The renderer's 2D projection for a viewport of the given size: one unit per pixel, y down, edges offset
// by half a pixel so that texel centres fall on pixel centres.
inline D3DMATRIX Projection2d(float width, float height) {
  return OrthoOffCenter(0.5f, width + 0.5f, height + 0.5f, 0.5f, 0.0f, 1.0f);
}

// Two triangles (0, 1, 2) and (0, 2, 3) over the corners of a rectangle, as the draw cache sends quads.
template <class Vertex>
std::vector<Vertex> QuadTriangles(const Vertex corners[4]) {
  return {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
}

inline std::vector<ScreenVertex> ScreenQuad(float left, float top, float right, float bottom, D3DCOLOR color,
                                            float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f) {
  const ScreenVertex corners[4] = {{left, top, 0.1f, 1.0f, color, u0, v0},
                                   {right, top, 0.1f, 1.0f, color, u1, v0},
                                   {right, bottom, 0.1f, 1.0f, color, u1, v1},
                                   {left, bottom, 0.1f, 1.0f, color, u0, v1}};
  return QuadTriangles(corners);
}

inline std::vector<SpriteVertex> SpriteQuad(float left, float top, float right, float bottom, D3DCOLOR color,
                                            float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f) {
  const SpriteVertex corners[4] = {{left, top, 0.1f, color, u0, v0},
                                   {right, top, 0.1f, color, u1, v0},
                                   {right, bottom, 0.1f, color, u1, v1},
                                   {left, bottom, 0.1f, color, u0, v1}};
  return QuadTriangles(corners);
}

// An adapter that draws on the given number of threads (1: on the calling thread).
inline SoftwareAdapterConfig WithThreads(UINT threads) {
  SoftwareAdapterConfig adapter;
  adapter.rasterThreads = threads;
  return adapter;
}

// A software device for one test; releasing it at the end lets the leak checker see every object.
class TestDevice {
 public:
  explicit TestDevice(UINT width, UINT height, D3DFORMAT backBufferFormat = D3DFMT_X8R8G8B8,
                      const SoftwareAdapterConfig& adapter = {}, bool depth = false) {
    SoftwareDeviceOptions options;
    options.width = width;
    options.height = height;
    options.backBufferFormat = backBufferFormat;
    options.adapter = adapter;
    options.autoDepthStencil = depth;
    device_ = CreateSoftwareDevice(options);
  }
  ~TestDevice() {
    if (device_ != nullptr) device_->Release();
  }
  TestDevice(const TestDevice&) = delete;
  TestDevice& operator=(const TestDevice&) = delete;

  SoftwareDevice* operator->() const { return device_; }
  SoftwareDevice* get() const { return device_; }

  // Untextured, unlit, uncull 2D drawing with the renderer's stage 0 set-up (texture x diffuse).
  void Use2dStates() {
    device_->SetRenderState(D3DRS_LIGHTING, 0);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->SetRenderState(D3DRS_CLIPPING, 0);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }

  // The 2D states on a target cleared to background, quads drawn through the specialised path or not.
  void Prepare2d(D3DCOLOR background, bool fastPaths = true) {
    device_->SetFastPathsEnabled(fastPaths);
    Use2dStates();
    ClearTarget(background);
  }

  void UseNormalBlending() {
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  }

  void SetFilter(D3DTEXTUREFILTERTYPE filter) {
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
  }

  // Sets the renderer's 2D transforms for the current viewport size.
  void Use2dProjection(float width, float height) {
    const D3DMATRIX projection = Projection2d(width, height);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
  }

  template <class Vertex>
  HRESULT Draw(D3DPRIMITIVETYPE type, const std::vector<Vertex>& vertices, UINT primitives) {
    device_->SetFVF(sizeof(Vertex) == sizeof(ScreenVertex) ? kScreenFvf : kSpriteFvf);
    device_->BeginScene();
    const HRESULT result = device_->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(Vertex));
    device_->EndScene();
    return result;
  }

  template <class Vertex>
  HRESULT DrawTriangles(const std::vector<Vertex>& vertices) {
    return Draw(D3DPT_TRIANGLELIST, vertices, static_cast<UINT>(vertices.size() / 3));
  }

  void ClearTarget(D3DCOLOR color) { device_->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0); }

  std::vector<std::uint32_t> Pixels() { return ReadBackBufferPixels(device_); }

  // A texture in the managed pool filled with texels (width x height, top row first).
  IDirect3DTexture9* MakeTexture(UINT width, UINT height, const std::vector<std::uint32_t>& texels,
                                 D3DFORMAT format = D3DFMT_A8R8G8B8) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3D_OK, device_->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr));
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    for (UINT y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (UINT x = 0; x < width; ++x) row[x] = texels[y * width + x];
    }
    texture->UnlockRect(0);
    return texture;
  }

 private:
  SoftwareDevice* device_ = nullptr;
};

// Both ways a quad can be drawn: the specialised 2D path and the general one.
constexpr bool kBothPaths[] = {true, false};
inline const char* PathName(bool fast) { return fast ? "specialised path" : "general path"; }

// The pixels of a width x height image as a grid of characters: '#' where a pixel differs from
// background, '.' elsewhere. Failures print the picture.
inline std::string CoverageMap(const std::vector<std::uint32_t>& pixels, UINT width, std::uint32_t background) {
  std::string map;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    map += pixels[i] != background ? '#' : '.';
    if ((i + 1) % width == 0) map += '\n';
  }
  return map;
}

}  // namespace TS50::video::testing
