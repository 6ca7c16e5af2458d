// The platform object: display modes, full screen, letterbox and the display's creation.
#include <limits>

#include "core/base/error_text.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/renderer.h"
#include "platform/platform.h"

namespace TS50 {
namespace {

// The line of the platform's sound cooperative-level error.
constexpr int kCooperativeLevelLine = 2299;

bool IsMultisampleCount(int count) { return count == 2 || count == 4 || count == 6; }

TRendererImpl* FindBackEnd() {
  TRenderer* renderer = TRenderer::FindInstance();
  return renderer != nullptr ? &renderer->GetBackEnd() : nullptr;
}

// A window waits for the display when "vsyncwinmode" asks. A run without one is paced as a 60 Hz display
// would pace it unless "vsyncwinmode" is 0: drawing unpaced, it would spin a core on frames nobody sees.
bool IsWindowPaced() {
  const int byDefault = GetSettingBool("headless") ? 1 : 0;
  return GetSettingInt("vsyncwinmode", byDefault, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()) != 0;
}

}  // namespace

void TWinPlatform::GetDisplayMode(int* width, int* height, bool* fullScreen, bool* letterbox,
                                  int* multisample) const {
  if (width != nullptr) *width = gameWidth_;
  if (height != nullptr) *height = gameHeight_;
  if (fullScreen != nullptr) *fullScreen = IsFullscreen();
  if (letterbox != nullptr) *letterbox = letterbox_;
  if (multisample != nullptr) {
    const int type = static_cast<int>(framework_.GetPresentParameters().MultiSampleType);
    *multisample = IsMultisampleCount(type) ? type : 0;
  }
}

// A game in the portal player always reads as windowed.
bool TWinPlatform::IsFullscreen() const { return !framework_.IsWindowed() && !IsPortalPlayerMode(); }

bool TWinPlatform::SetFullscreen(bool fullScreen) {
  int width = 0;
  int height = 0;
  bool current = false;
  bool letterbox = false;
  GetDisplayMode(&width, &height, &current, &letterbox, nullptr);
  if (fullScreen == current) return true;
  if (!fullScreen) {
    if (!FitsDesktop(width, height)) {
      video::UINT desktopWidth = 0;
      video::UINT desktopHeight = 0;
      framework_.GetDesktopResolution(0, &desktopWidth, &desktopHeight);
      DebugLog(TString::Format("No window mode: a %dx%d window with its frame does not fit the %dx%d desktop, so "
                               "the game stays full screen",
                               width, height, static_cast<int>(desktopWidth), static_cast<int>(desktopHeight)));
      return false;
    }
    gameWidth_ = clientWidth_ = width;
    gameHeight_ = clientHeight_ = height;
  }
  ChangeDisplayMode(width, height, fullScreen, letterbox);
  return true;
}

bool TWinPlatform::SetLetterbox(bool on) {
  letterbox_ = on;
  if (IsFullscreen()) ChangeDisplayMode(gameWidth_, gameHeight_, true, on);
  return true;
}

// Mode switches go through the shell, which also tells the loader and the renderer; without one the
// display is changed directly.
void TWinPlatform::ChangeDisplayMode(int width, int height, bool fullScreen, bool letterbox) {
  if (links_.shell != nullptr) {
    links_.shell->SetDisplayMode(width, height, fullScreen, letterbox, 0);
  } else {
    CreateDisplay(width, height, fullScreen, letterbox, 0);
  }
}

bool TWinPlatform::IsWindowedAllowed() const { return FitsDesktop(gameWidth_, gameHeight_); }

bool TWinPlatform::FitsDesktop(int width, int height) const {
  video::UINT desktopWidth = 0;
  video::UINT desktopHeight = 0;
  framework_.GetDesktopResolution(0, &desktopWidth, &desktopHeight);
  const winfw::WindowFrameMetrics& metrics = winfw::kWindowFrameMetrics;
  return width < static_cast<int>(desktopWidth) - 2 * metrics.edge - 2 * metrics.frame &&
         height < static_cast<int>(desktopHeight) - 2 * metrics.edge - 2 * metrics.frame - metrics.caption;
}

TPoint TWinPlatform::GetLetterboxOffset() const {
  const int x = (clientWidth_ - gameWidth_) / 2;
  const int y = (clientHeight_ - gameHeight_) / 2;
  if (x < 0 || y < 0) return TPoint(0, 0);
  return TPoint(x, y);
}

bool TWinPlatform::GetViewportScale(float* scale) const {
  *scale = viewportScale_;
  return hosted_;
}

// Full screen with letterbox: the back buffer takes the desktop's shape (one side grown) so that the
// game's area sits centred inside it.
void TWinPlatform::ComputeClientSize(video::UINT adapter, int width, int height, bool fullScreen, bool letterbox) {
  clientWidth_ = width;
  clientHeight_ = height;
  if (!fullScreen || !letterbox) return;
  video::UINT desktopWidth = 0;
  video::UINT desktopHeight = 0;
  framework_.GetDesktopResolution(adapter, &desktopWidth, &desktopHeight);
  // An unknown desktop gives no shape to take.
  if (desktopWidth == 0 || desktopHeight == 0) return;
  const float difference = static_cast<float>(desktopWidth) / static_cast<float>(desktopHeight) -
                           static_cast<float>(width) / static_cast<float>(height);
  const uint32_t w = static_cast<uint32_t>(width);
  const uint32_t h = static_cast<uint32_t>(height);
  if (difference > 0.05f) {
    clientWidth_ = static_cast<int>(desktopWidth * h / desktopHeight);
  } else if (static_cast<double>(difference) < -0.05) {
    clientHeight_ = static_cast<int>(desktopHeight * w / desktopWidth);
  }
}

bool TWinPlatform::CreateDisplay(int width, int height, bool fullScreen, bool letterbox, int multisample) {
  if (width <= 0 || height <= 0) {
    DebugLog(TString::Format("CreateDisplay: no display of %dx%d", width, height));
    return false;
  }
  if (!fullScreen && !FitsDesktop(width, height)) fullScreen = true;
  gameWidth_ = width;
  gameHeight_ = height;
  letterbox_ = letterbox;
  const video::UINT adapter = framework_.GetHWND() != nullptr
                                  ? framework_.GetAdapterOrdinalFromMonitor(video::POINT{0, 0})
                                  : framework_.GetDeviceSettings().AdapterOrdinal;
  ComputeClientSize(adapter, width, height, fullScreen, letterbox);

  if (framework_.GetHWND() == nullptr) {
    const TString title = GetSetting("windowtitle", "Tessaline Application");
    // Read here, after the command line's options have become settings.
    framework_.Backend().SetPresentPath(ReadPresentPath());
    if (video::FAILED(framework_.CreateWindow(title.CStr()))) {
      DebugLog("CreateDisplay: the window could not be created");
      framework_.PostQuitMessage(-1);
      return false;
    }
    if (links_.sound != nullptr && links_.sound->HasDevice()) {
      // Sound plays on without the priority level, so the display is made all the same.
      const video::HRESULT result = links_.sound->SetCooperativeLevel(framework_.GetHWND(), kSoundPriorityLevel);
      if (video::FAILED(result)) ReportPlatformDxError(result, kCooperativeLevelLine);
    }
  }

  if (TRendererImpl* backEnd = FindBackEnd()) backEnd->SetTargetSize(width, height);
  // The game draws width x height, centred in a letterboxed back buffer: the pointer keeps its point of
  // that across the change.
  framework_.SetPictureSize(static_cast<video::UINT>(width), static_cast<video::UINT>(height));
  if (!CreateDevice(adapter, fullScreen, multisample)) return false;
  if (TRendererImpl* backEnd = FindBackEnd()) {
    backEnd->ResetDeviceState();
    backEnd->SetTargetSize(width, height);
  }
  clientWidth_ = static_cast<int>(framework_.GetBackBufferWidth());
  clientHeight_ = static_cast<int>(framework_.GetBackBufferHeight());
  framework_.SetTimer(0, kFrameTimerMs);
  // The mode a player sees (a full-screen request on a small desktop included); a run without a window
  // has none.
  if (!GetSettingBool("headless")) {
    DebugLog(TString::Format(fullScreen ? "Display: full screen, %d x %d" : "Display: a window of %d x %d", width,
                             height));
  }
  return true;
}

// Multisampling is lowered two samples at a time down to none while the device cannot be made with it.
bool TWinPlatform::CreateDevice(video::UINT adapter, bool fullScreen, int multisample) {
  winfw::DeviceSettings settings;
  settings.DeviceType = video::D3DDEVTYPE_HAL;
  settings.AdapterOrdinal = adapter;
  settings.pp.BackBufferWidth = static_cast<video::UINT>(clientWidth_);
  settings.pp.BackBufferHeight = static_cast<video::UINT>(clientHeight_);
  settings.pp.BackBufferCount = 1;
  settings.pp.SwapEffect = video::D3DSWAPEFFECT_DISCARD;
  settings.pp.Windowed = fullScreen ? 0 : 1;
  // Read in full screen too, so that a value the reader refuses is said whatever the mode.
  const bool windowPaced = IsWindowPaced();
  settings.pp.PresentationInterval = fullScreen || windowPaced ? video::D3DPRESENT_INTERVAL_ONE
                                                               : video::D3DPRESENT_INTERVAL_IMMEDIATE;
  int count = IsMultisampleCount(multisample) ? multisample : 0;
  while (true) {
    settings.pp.MultiSampleType = static_cast<video::D3DMULTISAMPLE_TYPE>(count);
    const video::HRESULT result = framework_.CreateDeviceFromSettings(settings);
    if (video::SUCCEEDED(result) && framework_.GetD3D9Device() != nullptr &&
        static_cast<int>(framework_.GetPresentParameters().MultiSampleType) == count) {
      return true;
    }
    if (count == 0) {
      DebugLog(TString::Format("CreateDisplay: no device for a %dx%d back buffer: %s", clientWidth_, clientHeight_,
                               GetDxErrorText(result)));
      return false;
    }
    count -= 2;
  }
}

}  // namespace TS50
