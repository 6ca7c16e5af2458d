// The fixed-function state a device holds between calls, with Direct3D 9's defaults.
#pragma once

#include <array>
#include <vector>

#include "sys/video/d3d_types.h"

namespace TS50::video {

struct LightSlot {
  D3DLIGHT9 light{};
  bool enabled = false;
};

constexpr UINT kVertexShaderConstants = 256;
constexpr UINT kPixelShaderConstants = 224;

struct DeviceState {
  std::array<DWORD, kRenderStateCount> renderStates{};
  std::array<std::array<DWORD, kTextureStageStateCount>, kTextureStageCount> stageStates{};
  std::array<std::array<DWORD, kSamplerStateCount>, kSamplerCount> samplerStates{};
  D3DMATRIX world{};
  D3DMATRIX view{};
  D3DMATRIX projection{};
  std::array<D3DMATRIX, 8> textureTransforms{};
  D3DVIEWPORT9 viewport{};
  RECT scissor{};
  D3DMATERIAL9 material{};
  std::vector<LightSlot> lights;
  DWORD fvf = 0;
  std::vector<std::array<float, 4>> vertexConstants = std::vector<std::array<float, 4>>(kVertexShaderConstants);
  std::vector<std::array<float, 4>> pixelConstants = std::vector<std::array<float, 4>>(kPixelShaderConstants);

  // Direct3D 9's values after device creation or Reset, for a render target of the given size.
  void Reset(bool hasDepthBuffer, UINT targetWidth, UINT targetHeight);
  // What SetRenderTarget does to the viewport and scissor rectangle.
  void CoverTarget(UINT targetWidth, UINT targetHeight);
};

D3DMATRIX IdentityMatrix();

}  // namespace TS50::video
