// What the platform reaches in the subsystems built above it: the application shell, the window system,
// sound, the vector-text rasteriser and the texture back end (core/render/texture_link.h). Each subsystem installs its link when it
// starts (TWinPlatform::SetLinks); the platform skips what is not installed, and tests install fakes.
#pragma once

#include "core/base/math/rect.h"
#include "core/render/texture_link.h"
#include "sys/video/device.h"

namespace TS50 {

// The application shell. Installed means "the shell exists".
class TShellLink {
 public:
  virtual ~TShellLink() = default;
  virtual void SetDisplayMode(int width, int height, bool fullScreen, bool letterbox, int multisample) = 0;
  virtual bool IsWindowedAllowed() = 0;
  virtual bool SetFullscreen(bool fullScreen) = 0;
  virtual void OnOutOfVideoMemory() = 0;
};

// The window manager and its window script. Installed means "the window manager exists".
class TWindowSystemLink {
 public:
  virtual ~TWindowSystemLink() = default;
  // While set, mouse buttons and the wheel give no events.
  virtual bool IsInputBlocked() = 0;
  virtual void StopMovieIfPlaying() = 0;
  virtual TRect GetRootWindowRect() = 0;
};

// The sound manager and its device.
class TSoundLink {
 public:
  virtual ~TSoundLink() = default;
  virtual void SuspendAll(bool suspend) = 0;
  // Once per frame, after the game's update.
  virtual void FrameTick() = 0;
  // False when the sound device did not start.
  virtual bool HasDevice() = 0;
  virtual video::HRESULT SetCooperativeLevel(video::HWND window, int level) = 0;
  // The window's close request.
  virtual void CloseAllSoundObjects() = 0;
};

// The vector-text rasteriser.
class TTextLink {
 public:
  virtual ~TTextLink() = default;
  virtual void CalibrateText() = 0;
};

struct TPlatformLinks {
  TShellLink* shell = nullptr;
  TWindowSystemLink* windowSystem = nullptr;
  TSoundLink* sound = nullptr;
  TTextLink* text = nullptr;
  TTextureLink* textures = nullptr;
};

}  // namespace TS50
