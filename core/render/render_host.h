// What the renderer and its back end (core/render/d3d9) need of the platform and the application shell,
// which sit above them: texture data included. The platform installs its
// implementation at start-up; tests install their own. Until one is installed, the null host
// answers: no device, no offset, not hosted, the monotonic clock.
#pragma once

#include <memory>

#include "core/base/math/rect.h"
#include "core/base/string.h"
#include "sys/video/device.h"

namespace TS50 {

class TTextureData;

struct TDisplayModeInfo {
  int width = 0;
  int height = 0;
  bool fullScreen = false;
  bool letterbox = false;
  int multisample = 0;  // 2, 4 or 6 when multisampled, else 0
};

class TRenderHost {
 public:
  virtual ~TRenderHost() = default;

  // The installed host, or the null host.
  static TRenderHost& Get();
  // Installs host (null restores the null host). The caller keeps ownership.
  static void Install(TRenderHost* host);

  // The current device and the device-creation object; null when there is none.
  virtual video::IDirect3DDevice9* GetDevice() { return nullptr; }
  virtual video::IDirect3D9* GetDirect3D() { return nullptr; }
  // The current device's capabilities; false without a device.
  virtual bool GetDeviceCaps(video::D3DCAPS9* caps);
  // The current adapter's unique description; empty when it is not known.
  virtual TString GetAdapterDescription() { return TString(); }

  // Where the game's area starts in the back buffer (letterboxing).
  virtual TPoint GetLetterboxOffset() { return TPoint(); }
  // The viewport scale of a game hosted in a page; the answer is the hosted flag.
  virtual bool GetViewportScale(float* scale) {
    *scale = 1.0f;
    return false;
  }
  virtual void SetViewportScale(float) {}
  // The window's client size.
  virtual TPoint GetWindowSize() { return TPoint(); }
  // The system cursor in the window's client coordinates.
  virtual TPoint GetCursorClientPos() { return TPoint(); }
  virtual TDisplayModeInfo GetDisplayMode() { return TDisplayModeInfo(); }

  // The platform time in milliseconds.
  virtual int GetTimer();
  // A device call ran out of video memory.
  virtual void OnOutOfVideoMemory() {}
  // The window manager's root window rectangle.
  virtual TRect GetRootWindowRect() { return TRect(); }
  // Texture data from the installed texture back end; null when none is installed.
  virtual std::unique_ptr<TTextureData> CreateTextureData();
};

}  // namespace TS50
