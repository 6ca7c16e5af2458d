// The renderer's view of the platform: the framework's device and Direct3D object, the letterbox
// offset, viewport scale, window and cursor, the display mode, the platform time, and what the shell and
// the window system answer. The platform object installs it while it lives.
#pragma once

#include "core/render/render_host.h"

namespace TS50 {

class TWinPlatform;

class TPlatformRenderHost final : public TRenderHost {
 public:
  explicit TPlatformRenderHost(TWinPlatform& platform) : platform_(platform) {}

  video::IDirect3DDevice9* GetDevice() override;
  video::IDirect3D9* GetDirect3D() override;
  TString GetAdapterDescription() override;
  TPoint GetLetterboxOffset() override;
  bool GetViewportScale(float* scale) override;
  void SetViewportScale(float scale) override;
  TPoint GetWindowSize() override;
  TPoint GetCursorClientPos() override;
  TDisplayModeInfo GetDisplayMode() override;
  int GetTimer() override;
  void OnOutOfVideoMemory() override;
  TRect GetRootWindowRect() override;
  std::unique_ptr<TTextureData> CreateTextureData() override;

 private:
  TWinPlatform& platform_;
};

}  // namespace TS50
