// Framework: device creation, reset, loss and clean-up, and the render step.
#include "sys/window/framework.h"

#include "sys/os/clock.h"

namespace TS50::winfw {

using video::D3DERR_DEVICELOST;
using video::D3DERR_DRIVERINTERNALERROR;
using video::D3DERR_NOTAVAILABLE;
using video::E_FAIL;
using video::FAILED;
using video::S_OK;

namespace {

constexpr UINT kDefaultWidth = 640;
constexpr UINT kDefaultHeight = 480;

}  // namespace

// Marks a device callback as running for as long as the scope lives. It counts instead of setting
// a flag because callbacks can nest: when one destroys the device and so starts another, the count
// goes 1, 2, 1, and IsInsideDeviceCallback stays true until the outermost returns.
struct Framework::CallbackScope {
  explicit CallbackScope(Framework& framework) : owner(framework) { ++owner.insideDeviceCallback_; }
  ~CallbackScope() { --owner.insideDeviceCallback_; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
  Framework& owner;
};

// The test on device_ matters because settings_ keeps its last values after the device is gone.
UINT Framework::GetBackBufferWidth() const { return device_ != nullptr ? settings_.pp.BackBufferWidth : 0; }

UINT Framework::GetBackBufferHeight() const { return device_ != nullptr ? settings_.pp.BackBufferHeight : 0; }

// Nothing is full screen before a device exists.
bool Framework::IsWindowed() const { return device_ == nullptr || settings_.pp.Windowed != 0; }

// The formats stay unknown, which leaves their choice to CreateDeviceFromSettings.
DeviceSettings WindowedDeviceSettings(UINT width, UINT height) {
  DeviceSettings settings;
  settings.pp.BackBufferWidth = width;
  settings.pp.BackBufferHeight = height;
  settings.pp.BackBufferCount = 1;
  settings.pp.SwapEffect = video::D3DSWAPEFFECT_DISCARD;
  settings.pp.Windowed = 1;
  settings.pp.PresentationInterval = video::D3DPRESENT_INTERVAL_IMMEDIATE;
  return settings;
}

HRESULT Framework::CreateDevice() {
  return CreateDeviceFromSettings(WindowedDeviceSettings(kDefaultWidth, kDefaultHeight));
}

HRESULT Framework::CreateDeviceFromSettings(const DeviceSettings& requested) {
  deviceCreationAttempted_ = true;
  // This also makes the Direct3D object that the format choices below query.
  if (FAILED(CreateWindow(""))) return E_FAIL;
  DeviceSettings settings = requested;
  // Filled in first, because the back-buffer and depth checks are both made against the adapter
  // format.
  if (settings.AdapterFormat == video::D3DFMT_UNKNOWN) settings.AdapterFormat = adapter_.desktopMode.Format;
  if (!ChooseBackBufferFormat(&settings)) return D3DERR_NOTAVAILABLE;
  ChooseDepthStencilFormat(&settings);
  // Runs after the formats are chosen, so the application sees the real choice; what it changes is
  // not checked again here.
  if (callbacks_.modifyDeviceSettings && !callbacks_.modifyDeviceSettings(&settings)) return E_FAIL;
  settings.pp.hDeviceWindow = GetHWND();

  // A new size or format alone can be met by a reset, such as 640 x 480 to 800 x 600. Another
  // adapter, device type or set of behaviour flags needs a new device.
  const bool resettable = device_ != nullptr && settings.AdapterOrdinal == settings_.AdapterOrdinal &&
                          settings.DeviceType == settings_.DeviceType &&
                          settings.BehaviorFlags == settings_.BehaviorFlags;
  ApplyWindowMode(settings);
  if (resettable) {
    // ResetDevice reads its parameters from settings_, so they must be stored before the call.
    settings_ = settings;
    const HRESULT result = ResetDevice();
    if (result == D3DERR_DEVICELOST) {
      // The reset is tried again by the render step once the device can take it.
      MarkDeviceLost();
      return S_OK;
    }
    // Any other failure, including one from the reset callback, falls through to a new device.
    if (!FAILED(result)) return result;
  }
  return CreateNewDevice(settings);
}

// When the adapter offers none of the formats, the settings stay as they were and the device
// creation goes on.
void Framework::ChooseDepthStencilFormat(DeviceSettings* settings) {
  if (settings->pp.AutoDepthStencilFormat != video::D3DFMT_UNKNOWN) return;
  // Unless the application names a format, every device gets a depth buffer in the deepest format the
  // adapter offers: the renderer clears it each frame and 3D drawing tests against it.
  for (D3DFORMAT format : {video::D3DFMT_D24S8, video::D3DFMT_D24X8, video::D3DFMT_D16, video::D3DFMT_D32}) {
    if (video::SUCCEEDED(direct3d_->CheckDeviceFormat(settings->AdapterOrdinal, settings->DeviceType,
                                               settings->AdapterFormat, video::D3DUSAGE_DEPTHSTENCIL,
                                               video::D3DRTYPE_SURFACE, format))) {
      settings->pp.EnableAutoDepthStencil = 1;
      settings->pp.AutoDepthStencilFormat = format;
      return;
    }
  }
}

bool Framework::ChooseBackBufferFormat(DeviceSettings* settings) {
  std::vector<D3DFORMAT> candidates;
  if (settings->pp.BackBufferFormat != video::D3DFMT_UNKNOWN) {
    // A format the caller names is the only candidate; there is no fallback to another.
    candidates.push_back(settings->pp.BackBufferFormat);
  } else {
    // The desktop's own format first, then the other formats the adapter can draw into.
    candidates.push_back(settings->AdapterFormat);
    for (D3DFORMAT format : adapter_.renderTargetFormats) {
      // The adapter format is already first in the list; skipping it here avoids asking the
      // application about it twice.
      if (format != settings->AdapterFormat) candidates.push_back(format);
    }
  }
  D3DCAPS9 caps{};
  if (FAILED(direct3d_->GetDeviceCaps(settings->AdapterOrdinal, settings->DeviceType, &caps))) return false;
  const bool windowed = settings->pp.Windowed != 0;
  for (D3DFORMAT format : candidates) {
    if (FAILED(direct3d_->CheckDeviceType(settings->AdapterOrdinal, settings->DeviceType, settings->AdapterFormat,
                                          format, windowed ? 1 : 0))) {
      continue;
    }
    if (callbacks_.isDeviceAcceptable &&
        !callbacks_.isDeviceAcceptable(caps, settings->AdapterFormat, format, windowed)) {
      continue;
    }
    settings->pp.BackBufferFormat = format;
    return true;
  }
  return false;
}

void Framework::ApplyWindowMode(const DeviceSettings& settings) {
  DisplayModeRequest request;
  request.width = settings.pp.BackBufferWidth;
  request.height = settings.pp.BackBufferHeight;
  request.windowed = settings.pp.Windowed != 0;
  // Only the immediate interval turns vsync off; the default interval counts as on.
  request.vsync = settings.pp.PresentationInterval != video::D3DPRESENT_INTERVAL_IMMEDIATE;
  request.clipCursorInFullScreen = clipCursorInFullScreen_;
  request.pictureWidth = pictureWidth_;
  request.pictureHeight = pictureHeight_;
  backend_->ApplyDisplayMode(request);
}

HRESULT Framework::CreateNewDevice(const DeviceSettings& settings) {
  // The old device is gone before the new one is tried, so a failure below leaves no device at
  // all.
  CleanupDevice();
  DeviceSettings created = settings;
  IDirect3DDevice9* device = nullptr;
  // CreateDevice gets a pointer to the copy's parameters, so settings_ ends up with whatever it
  // wrote back.
  HRESULT result = direct3d_->CreateDevice(created.AdapterOrdinal, created.DeviceType, GetHWND(),
                                           created.BehaviorFlags, &created.pp, &device);
  if (FAILED(result)) return result;
  // Set before the callbacks run, so that they can already reach the device and its size through
  // the framework.
  device_ = device;
  settings_ = created;
  deviceLost_ = false;
  softwareDevice_ = dynamic_cast<video::SoftwareDevice*>(device);
  if (softwareDevice_ != nullptr) {
    softwareDevice_->SetPresentHandler(
        [this](const video::SoftwareDevice::PresentedFrame& frame) { PresentFrame(frame); });
  }

  D3DSURFACE_DESC backBuffer{};
  BackBufferDesc(&backBuffer);
  if (callbacks_.deviceCreated) {
    CallbackScope scope(*this);
    result = callbacks_.deviceCreated(device_, backBuffer);
  }
  if (FAILED(result)) {
    // createdCalled_ is still false, so this releases the device without calling destroyed.
    CleanupDevice();
    return result;
  }
  createdCalled_ = true;
  result = CallDeviceReset(backBuffer);
  if (FAILED(result)) {
    // Created has run but the reset has not succeeded, so the clean-up calls destroyed and skips
    // lost.
    CleanupDevice();
    return result;
  }
  resetCalled_ = true;
  return S_OK;
}

HRESULT Framework::CallDeviceReset(const D3DSURFACE_DESC& backBuffer) {
  if (!callbacks_.deviceReset) return S_OK;
  CallbackScope scope(*this);
  return callbacks_.deviceReset(device_, backBuffer);
}

void Framework::CallDeviceLostAfterReset() {
  if (!resetCalled_) return;
  // Cleared before the callback, so a nested call does not run it again. Repeated reset attempts
  // during one loss therefore report lost only once.
  resetCalled_ = false;
  if (callbacks_.deviceLost) {
    CallbackScope scope(*this);
    callbacks_.deviceLost();
  }
}

HRESULT Framework::ResetDevice() {
  // Direct3D 9 refuses a Reset while default-pool resources exist, so the application must let go
  // of them first.
  CallDeviceLostAfterReset();
  // Reset may write to its parameters; working on a copy keeps settings_ as requested for another
  // try when it fails.
  D3DPRESENT_PARAMETERS parameters = settings_.pp;
  HRESULT result = device_->Reset(&parameters);
  if (FAILED(result)) return result;
  settings_.pp = parameters;
  deviceLost_ = false;
  D3DSURFACE_DESC backBuffer{};
  BackBufferDesc(&backBuffer);
  result = CallDeviceReset(backBuffer);
  if (FAILED(result)) return result;
  resetCalled_ = true;
  return S_OK;
}

void Framework::CleanupDevice() {
  if (device_ == nullptr) return;
  CallDeviceLostAfterReset();
  if (createdCalled_) {
    createdCalled_ = false;
    if (callbacks_.deviceDestroyed) {
      CallbackScope scope(*this);
      callbacks_.deviceDestroyed();
    }
  }
  // The handler captures this framework, and the device is reference counted and may outlive the
  // release below, so the link is cut first.
  if (softwareDevice_ != nullptr) softwareDevice_->SetPresentHandler(nullptr);
  device_->Release();
  device_ = nullptr;
  softwareDevice_ = nullptr;
  deviceLost_ = false;
}

bool Framework::BackBufferDesc(D3DSURFACE_DESC* desc) const {
  video::IDirect3DSurface9* surface = nullptr;
  if (FAILED(device_->GetBackBuffer(0, 0, video::D3DBACKBUFFER_TYPE_MONO, &surface))) return false;
  const bool ok = !FAILED(surface->GetDesc(desc));
  // GetBackBuffer added a reference, which is given back even when GetDesc fails.
  surface->Release();
  return ok;
}

void Framework::MarkDeviceLost() {
  // Tells the application once per loss; later calls do nothing until a reset or a new device
  // clears the flag.
  if (deviceLost_) return;
  deviceLost_ = true;
  if (callbacks_.deviceMarkedLost) callbacks_.deviceMarkedLost();
}

// The device can be neither reset nor made again: the application is told, the device goes, and the
// window closes, which ends the loop (no frame could run to let the game react to a close request).
void Framework::GiveUpOnDevice() {
  if (callbacks_.fatalDeviceError) callbacks_.fatalDeviceError();
  exitCode_ = kExitDeviceFailure;
  DestroyWindow();
  PostQuitMessage(exitCode_);
}

void Framework::Render3DEnvironment() {
  if (device_ == nullptr) return;
  if (deviceLost_) {
    const HRESULT state = device_->TestCooperativeLevel();
    // Any other answer goes on to the reset. If the device is lost again during it, deviceLost_
    // stays set and the next frame retries.
    if (state == D3DERR_DEVICELOST) return;  // not yet resettable
    HRESULT result = ResetDevice();
    if (result == D3DERR_DEVICELOST) return;
    if (FAILED(result)) {
      // Passes a copy, since CreateNewDevice overwrites settings_ while it still holds a reference
      // to its argument.
      result = CreateNewDevice(DeviceSettings(settings_));
      if (FAILED(result)) {
        GiveUpOnDevice();
        return;
      }
    }
  }

  const int now = GetMonotonicMs();
  const double time = TimeDiff(now, startMs_) / 1000.0;
  // In seconds: frames at 3484 and 3500 ms give 0.016. The early returns above leave lastFrameMs_
  // alone, so the first frame after a loss gets the whole gap as its elapsed time.
  const float elapsed = firstFrame_ ? 0.0f : static_cast<float>(TimeDiff(now, lastFrameMs_) / 1000.0);
  firstFrame_ = false;
  lastFrameMs_ = now;

  if (callbacks_.frameMove) callbacks_.frameMove(time, elapsed);
  // The frame-move callback may have changed the display mode, or lost the device for good.
  if (device_ == nullptr) return;
  const bool present = !callbacks_.frameRender || callbacks_.frameRender(device_, time, elapsed);
  // The render callback may also have destroyed the device, so it is tested again before
  // presenting.
  if (device_ == nullptr || !present) return;
  const HRESULT presented = device_->Present(nullptr, nullptr, nullptr, nullptr);
  // The loss is only noted here; recovery starts at the top of the next call.
  if (presented == D3DERR_DEVICELOST || presented == D3DERR_DRIVERINTERNALERROR) MarkDeviceLost();
}

void Framework::PresentFrame(const video::SoftwareDevice::PresentedFrame& frame) {
  CursorRequest cursor;
  const video::SoftwareDevice::CursorState state = softwareDevice_->GetCursorState();
  // The full-screen setting can hide the cursor only in full screen; in a window the device's own
  // state decides.
  cursor.visible = state.visible && (IsWindowed() || showCursorInFullScreen_);
  cursor.systemArrow = systemArrowCursor_;
  // Points at a local, so the back end may use the image only until Present returns.
  cursor.image = &state;
  backend_->Present(frame, *softwareDevice_, cursor);
}

}  // namespace TS50::winfw
