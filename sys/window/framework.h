// The window and frame framework: owns the window (through a back end), the Direct3D-9-shaped software
// device and its life (creation, loss, reset, destruction), the message queue and the render step, and
// calls the application back for each device event, frame and message.
//
// Device events come in this order: creation gives created then reset; a mode change that the device
// can take by resetting gives lost then reset; shut-down gives lost then destroyed. A device whose Reset
// fails outside a loss is built anew (lost, destroyed, created, reset).
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "sys/video/device.h"
#include "sys/video/software/adapter_config.h"
#include "sys/window/messages.h"
#include "sys/window/window_backend.h"

namespace TS50::winfw {

using video::D3DCAPS9;
using video::D3DFORMAT;
using video::D3DPRESENT_PARAMETERS;
using video::D3DSURFACE_DESC;
using video::HRESULT;
using video::IDirect3D9;
using video::IDirect3DDevice9;

// What a device is created from.
struct DeviceSettings {
  UINT AdapterOrdinal = 0;
  video::D3DDEVTYPE DeviceType = video::D3DDEVTYPE_HAL;
  D3DFORMAT AdapterFormat = video::D3DFMT_UNKNOWN;  // unknown: the desktop's format
  video::DWORD BehaviorFlags = 0;
  D3DPRESENT_PARAMETERS pp{};  // an unknown back-buffer format: the first one the application accepts
};

// Windowed settings for a width x height back buffer: one buffer, discarded, presented without waiting.
DeviceSettings WindowedDeviceSettings(UINT width, UINT height);

// The application's callbacks. Each is optional.
struct FrameworkCallbacks {
  // Every device the framework considers; false refuses it (the framework then tries other settings).
  std::function<bool(const D3DCAPS9& caps, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, bool windowed)>
      isDeviceAcceptable;
  // May change the settings before a device is made from them; false cancels the creation.
  std::function<bool(DeviceSettings* settings)> modifyDeviceSettings;
  std::function<HRESULT(IDirect3DDevice9* device, const D3DSURFACE_DESC& backBuffer)> deviceCreated;
  std::function<HRESULT(IDirect3DDevice9* device, const D3DSURFACE_DESC& backBuffer)> deviceReset;
  std::function<void()> deviceLost;
  std::function<void()> deviceDestroyed;
  // time: seconds since the framework was built; elapsed: seconds since the previous frame (0 the first time).
  std::function<void(double time, float elapsed)> frameMove;
  // Answers whether the frame is presented.
  std::function<bool(IDirect3DDevice9* device, double time, float elapsed)> frameRender;
  // Every dispatched message; setting *handled skips the framework's own processing.
  std::function<LRESULT(const Message& message, bool* handled)> msgProc;
  // Notices: the framework has just marked the device lost; it gives up after a fatal device error (it
  // then asks the window to close).
  std::function<void()> deviceMarkedLost;
  std::function<void()> fatalDeviceError;
};

// The decorations a window adds around its client area (the Windows defaults: edge, sizing frame and
// caption), which the test of whether a window fits the desktop counts.
struct WindowFrameMetrics {
  int edge = 2;
  int frame = 4;
  int caption = 23;
};
constexpr WindowFrameMetrics kWindowFrameMetrics{};

// Exit codes the framework sets itself.
constexpr int kExitDeviceFailure = 1;

class Framework {
 public:
  Framework(std::unique_ptr<WindowBackend> backend, const video::SoftwareAdapterConfig& adapter = {});
  ~Framework();
  Framework(const Framework&) = delete;
  Framework& operator=(const Framework&) = delete;

  void SetCallbacks(FrameworkCallbacks callbacks);
  WindowBackend& Backend() { return *backend_; }

  // Window. The first creation initialises the framework; a second call does nothing. 0 on success.
  HRESULT CreateWindow(const std::string& title);
  // Cleans up the device (lost, destroyed) and destroys the window.
  void DestroyWindow();
  HWND GetHWND() const;
  // The client area: the back buffer while there is a device.
  video::RECT GetClientRect() const;
  bool IsInitialised() const { return initialised_; }

  // Device. Creates the device from the settings, or resets the existing one when it can take them.
  HRESULT CreateDeviceFromSettings(const DeviceSettings& settings);
  // A windowed device of the default size, for a loop started before any display was asked for.
  HRESULT CreateDevice();
  bool WasDeviceCreationAttempted() const { return deviceCreationAttempted_; }
  DeviceSettings GetDeviceSettings() const { return settings_; }
  D3DPRESENT_PARAMETERS GetPresentParameters() const { return settings_.pp; }
  UINT GetBackBufferWidth() const;
  UINT GetBackBufferHeight() const;
  bool IsWindowed() const;
  IDirect3D9* GetD3D9Object() const { return direct3d_; }
  // At most this many threads draw for a device made from the Direct3D object this creates (0: one per core).
  void SetRasterThreadLimit(unsigned limit) { adapter_.maxRasterThreads = limit; }
  IDirect3DDevice9* GetD3D9Device() const { return device_; }
  void GetDesktopResolution(UINT adapter, UINT* width, UINT* height) const;
  // Moves the window to (x, y) and sizes it width x height.
  void MoveWindow(int x, int y, UINT width, UINT height) { backend_->MoveWindow(x, y, width, height); }
  // The one adapter answers for every monitor.
  UINT GetAdapterOrdinalFromMonitor(video::POINT point) const;
  bool IsDeviceLost() const { return deviceLost_; }
  bool IsInsideDeviceCallback() const { return insideDeviceCallback_ > 0; }

  // The part of the back buffer the game's picture takes, centred (0: all of it), for the display modes
  // applied from now on.
  void SetPictureSize(UINT width, UINT height) {
    pictureWidth_ = width;
    pictureHeight_ = height;
  }

  // Settings kept for the window's behaviour.
  void SetCursorSettings(bool showInFullScreen, bool clipInFullScreen);
  void SetShortcutKeySettings(bool allowWhenFullScreen, bool allowWhenWindowed);
  bool AllowsShortcutKeys(bool fullScreen) const;
  void SetDialogBoxModeFlag(bool on) { dialogBoxMode_ = on; }
  bool IsInDialogBoxMode() const { return dialogBoxMode_; }
  // The device cursor: the system arrow, or the image the device was given (SetCursorProperties).
  void SetDeviceCursorToSystemArrow(bool systemArrow) { systemArrowCursor_ = systemArrow; }

  // One frame: recovers a lost device when it can, then frame move, frame render and present.
  void Render3DEnvironment();

  // The main loop's flag and the exit code the application returns.
  bool IsInsideMainLoop() const { return insideMainLoop_; }
  void SetInsideMainLoop(bool inside) { insideMainLoop_ = inside; }
  int GetExitCode() const { return exitCode_; }
  void SetExitCode(int code) { exitCode_ = code; }

  // Messages. The queue is first in, first out; WM_QUIT comes only once the queue is empty.
  void PostMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void PostQuitMessage(int exitCode);
  // A WM_QUIT is waiting behind the queue.
  bool IsQuitPosted() const { return quitPosted_; }
  // Whether the window can be seen: false while it is minimized or hidden.
  bool IsWindowShown() const { return backend_->IsWindowShown(); }
  // Sleeps until a message or native input is pending, or timeoutMs has passed; at once when the queue
  // holds a message.
  void WaitForMessages(int timeoutMs);
  // Takes in pending native input, then reports the next message (removing it when asked). A request to
  // end (sys/os/termination) is taken here, and becomes a close request unless the quit is posted.
  bool PeekMessage(Message* message, bool remove);
  // Takes a request to end that nothing has taken yet and says in the log which it was, once each: where
  // its close request is posted, or where the run ends without one (a start that ended first, or that
  // outlasted the request's grace). False when none waits.
  static bool TakeRequestToEnd();
  // The application's message callback, then, unless it handled the message, the framework's own
  // processing (a close request destroys the window and posts WM_QUIT).
  LRESULT DispatchMessage(const Message& message);

  // Input state as of the last message taken from the queue.
  bool IsKeyDown(int virtualKey) const;
  void SetKeyDown(int virtualKey, bool down);
  video::POINT GetCursorPos() const { return cursor_; }
  void SetCursorPos(video::POINT clientPoint) { cursor_ = clientPoint; }

  void SetTimer(UINT id, UINT intervalMs);
  bool TrackMouseEvent(bool hover, bool leave);
  void SetCapture();
  void ReleaseCapture();
  void SetFocus();

  bool SetClipboardText(const std::string& text);
  bool GetClipboardText(std::string* text);

 private:
  struct CallbackScope;

  HRESULT CreateNewDevice(const DeviceSettings& settings);
  HRESULT ResetDevice();
  // Calls lost (when the reset callback ran) and destroyed (when the created callback ran), then
  // releases the device.
  void CleanupDevice();
  // Runs the reset callback when there is one; none succeeds.
  HRESULT CallDeviceReset(const D3DSURFACE_DESC& backBuffer);
  // Runs the lost callback when the reset callback ran last.
  void CallDeviceLostAfterReset();
  bool ChooseBackBufferFormat(DeviceSettings* settings);
  // Turns on an automatic depth buffer when the settings name no depth format.
  void ChooseDepthStencilFormat(DeviceSettings* settings);
  void ApplyWindowMode(const DeviceSettings& settings);
  void MarkDeviceLost();
  void GiveUpOnDevice();
  bool BackBufferDesc(D3DSURFACE_DESC* desc) const;
  void PresentFrame(const video::SoftwareDevice::PresentedFrame& frame);
  void TrackInputState(const Message& message);

  std::unique_ptr<WindowBackend> backend_;
  video::SoftwareAdapterConfig adapter_;
  FrameworkCallbacks callbacks_;
  IDirect3D9* direct3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  video::SoftwareDevice* softwareDevice_ = nullptr;  // device_ as the software device, for presentation
  DeviceSettings settings_;
  bool initialised_ = false;
  bool deviceCreationAttempted_ = false;
  bool createdCalled_ = false;
  bool resetCalled_ = false;
  bool deviceLost_ = false;
  int insideDeviceCallback_ = 0;
  bool insideMainLoop_ = false;
  int exitCode_ = 0;
  bool showCursorInFullScreen_ = true;
  bool clipCursorInFullScreen_ = true;
  bool shortcutKeysInFullScreen_ = false;
  bool shortcutKeysWindowed_ = true;
  bool dialogBoxMode_ = false;
  bool systemArrowCursor_ = true;
  UINT pictureWidth_ = 0;
  UINT pictureHeight_ = 0;
  int startMs_ = 0;
  int lastFrameMs_ = 0;
  bool firstFrame_ = true;

  std::deque<Message> queue_;
  bool quitPosted_ = false;
  int quitCode_ = 0;
  std::array<bool, 256> keysDown_{};
  video::POINT cursor_{0, 0};
};

}  // namespace TS50::winfw
