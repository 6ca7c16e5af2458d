// Helpers for the 3D device tests: a lit vertex format, the left-handed perspective projection and a
// device set up for 3D drawing (lighting on, clipping on, no culling).
#pragma once

#include <cmath>

#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {

// D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  D3DCOLOR color;
  float u, v;
};
static_assert(sizeof(LitVertex) == 36);
constexpr DWORD kLitFvf = 0x152;

// Left-handed perspective: x and y scaled by the given factors, z from zn..zf to 0..1, w = view z.
inline D3DMATRIX Perspective(float xScale, float yScale, float zn, float zf) {
  D3DMATRIX m{};
  m.m[0][0] = xScale;
  m.m[1][1] = yScale;
  m.m[2][2] = zf / (zf - zn);
  m.m[2][3] = 1.0f;
  m.m[3][2] = -zn * zf / (zf - zn);
  return m;
}

inline D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m = IdentityMatrix();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

inline void Use3dStates(TestDevice& device, DWORD cull = D3DCULL_NONE) {
  device->SetRenderState(D3DRS_CULLMODE, cull);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_CLIPPING, 1);
  device->SetRenderState(D3DRS_LIGHTING, 0);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

inline HRESULT DrawLit(TestDevice& device, D3DPRIMITIVETYPE type, const std::vector<LitVertex>& vertices,
                       UINT primitives) {
  device->SetFVF(kLitFvf);
  device->BeginScene();
  const HRESULT result = device->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(LitVertex));
  device->EndScene();
  return result;
}

// 8-bit channel of a lighting result: clamped to 0..1 and rounded.
inline int ExpectedChannel(double value) {
  return static_cast<int>(std::floor(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5));
}

inline int Red(std::uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }
inline int Green(std::uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xFF); }
inline int Blue(std::uint32_t pixel) { return static_cast<int>(pixel & 0xFF); }

}  // namespace TS50::video::testing
