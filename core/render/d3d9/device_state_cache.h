// The last values the back end sent to the device for render, texture-stage and sampler states and
// for the vertex format, so that repeated values never reach the device.
#pragma once

#include <array>

#include "sys/video/device.h"

namespace TS50 {

class TDeviceStateCache {
 public:
  static constexpr int kRenderStates = 256;
  static constexpr int kStageStates = 64;  // per stage or sampler
  static constexpr int kStages = 8;

  TDeviceStateCache() { Reset(); }

  // Forgets every value, so that every next set reaches the device.
  void Reset();

  // Each sends the value unless the cache holds it; false when the device refused it (the value
  // is then forgotten, so it is tried again next time).
  bool SetRenderState(video::IDirect3DDevice9* device, video::D3DRENDERSTATETYPE state, video::DWORD value);
  bool SetTextureStageState(video::IDirect3DDevice9* device, video::DWORD stage,
                            video::D3DTEXTURESTAGESTATETYPE state, video::DWORD value);
  bool SetSamplerState(video::IDirect3DDevice9* device, video::DWORD sampler, video::D3DSAMPLERSTATETYPE state,
                       video::DWORD value);
  // The fixed-function vertex format: no shaders and the flexible vertex format.
  void SetFixedFunctionFormat(video::IDirect3DDevice9* device, video::DWORD fvf);
  // After programs and a declaration were set behind the cache: the next format is sent in full.
  void ForgetFixedFunctionFormat();

 private:
  std::array<video::DWORD, kRenderStates> renderStates_;
  std::array<video::DWORD, kStages * kStageStates> stageStates_;
  std::array<video::DWORD, kStages * kStageStates> samplerStates_;
  video::DWORD fvf_;
};

}  // namespace TS50
