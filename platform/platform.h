// The platform object: the application's side of the window framework, above every subsystem and below
// start-up (launch/), which builds it from the parsed command line. One object, owned by the
// application shell, holding the game's callbacks, the asset manager, the string table, the main task
// list and the platform random generator; it knows the process's folders, the single-instance lock, the
// display mode and the platform time. It drives the framework (window, device, render step) and receives
// its device, frame and message callbacks.
//
// Split by topic: platform_construction.cpp (building, folders, time), platform_display.cpp (modes and
// letterbox), platform_cursor.cpp (cursor, clipboard, dialog-box mode), platform_url.cpp,
// platform_device.cpp (device callbacks), platform_specs.cpp (system report), platform_settings.cpp
// (setting hook, activation and sound hold), platform_render_host.cpp (the renderer's view of it); the
// window procedure, the event queue and the frame loop are frame_loop*.cpp.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app/task.h"
#include "core/base/math/random.h"
#include "core/base/math/rect.h"
#include "core/base/string.h"
#include "core/base/system_event.h"
#include "platform/movie_player.h"
#include "platform/platform_links.h"
#include "platform/start_options.h"
#include "sys/os/instance_lock.h"
#include "sys/window/framework.h"

namespace TS50 {

class TAssetManager;
class TStringTable;
class TTexture;
class TTextureData;
class TPlatformRenderHost;

// The game's callbacks. The event callback answers false to ask the program to quit.
using TDrawCallback = std::function<void()>;
using TUpdateCallback = std::function<void(float elapsedSeconds)>;
using TEventCallback = std::function<bool(const TSystemEvent* event)>;
using TShutdownCallback = std::function<void()>;

// The executable's file version, "%d.%d.%d.%d" of these four numbers. The game's executable defines its
// own; a program that does not (the tests) reads 1.0.0.0.
struct TExecutableVersion {
  int major;
  int minor;
  int build;
  int revision;
};
extern const TExecutableVersion kExecutableVersion;

// The sound device's cooperative level the first display asks for.
constexpr int kSoundPriorityLevel = 2;
// The window timer the display sets, which keeps frames coming while messages never let the queue empty.
constexpr int kFrameTimerMs = 250;
// A point standing for "the cursor's current position".
constexpr TPoint kCurrentCursorPosition{-10000, -10000};

// The SDK key code of a Windows virtual key.
int VirtualKeyToKeyCode(int virtualKey);

class TWinPlatform {
 public:
  // Seeds the C library's rand() from the clock, then builds the platform.
  static std::unique_ptr<TWinPlatform> Create(const TStartOptions& startOptions, bool allowMultiple,
                                              std::unique_ptr<winfw::WindowBackend> backend);
  // Unless allowMultiple, takes the single-instance lock; when another copy of the program holds it,
  // the process ends here with exit code 0.
  TWinPlatform(const TStartOptions& startOptions, bool allowMultiple, std::unique_ptr<winfw::WindowBackend> backend);
  ~TWinPlatform();
  TWinPlatform(const TWinPlatform&) = delete;
  TWinPlatform& operator=(const TWinPlatform&) = delete;

  // The live platform object, null while there is none.
  static TWinPlatform* GetInstance();

  // The framework's callbacks and settings (cursor, shortcut keys), given once the shell is built.
  void ConnectFramework();
  void SetGameCallbacks(TDrawCallback draw, TUpdateCallback update, TEventCallback event,
                        TShutdownCallback shutdown);
  // From now on a close request (the Quit event) no longer reaches the game: it ends the frame loop with
  // the exit code. For a game that can no longer answer it.
  void EndOnCloseRequest(int exitCode) { closeExitCode_ = exitCode; }
  const TShutdownCallback& GetShutdownCallback() const { return shutdownCallback_; }
  // Each subsystem installs its link when it starts and removes it before it goes.
  void SetLinks(const TPlatformLinks& links) { links_ = links; }
  const TPlatformLinks& GetLinks() const { return links_; }

  // Folders and time.
  void SetupDirectories(const TString& gameName);
  // Milliseconds since construction, less the time a portal host held the game paused.
  int GetTime() const;

  // Display.
  void GetDisplayMode(int* width, int* height, bool* fullScreen, bool* letterbox, int* multisample) const;
  bool IsFullscreen() const;
  bool IsLetterbox() const { return letterbox_; }
  bool SetFullscreen(bool fullScreen);
  bool SetLetterbox(bool on);
  bool IsWindowedAllowed() const;
  // Whether a window of this client size fits the desktop with its frame and caption.
  bool FitsDesktop(int width, int height) const;
  // Creates or changes the display: the window on the first call, then the device. False when there is
  // no display afterwards (the window or every device creation failed, or the sound device refused).
  bool CreateDisplay(int width, int height, bool fullScreen, bool letterbox, int multisample);
  TPoint GetLetterboxOffset() const;
  // The viewport scale; the answer is whether the game is hosted.
  bool GetViewportScale(float* scale) const;
  void SetViewportScale(float scale) { viewportScale_ = scale; }
  int GetGameWidth() const { return gameWidth_; }
  int GetGameHeight() const { return gameHeight_; }
  int GetClientWidth() const { return clientWidth_; }
  int GetClientHeight() const { return clientHeight_; }

  // Cursor, clipboard, URLs, dialogs.
  void ShowCursor(bool show);
  bool IsCursorShown() const { return cursorShown_; }
  void SetCursor(std::shared_ptr<TTexture> texture, int hotX, int hotY);
  // The stored cursor again (after a device reset).
  void ReapplyCursor() { SetCursor(cursorTexture_, hotX_, hotY_); }
  bool SetClipboardText(const TString& text);
  TString GetClipboardText();
  // Opens an http, https or mailto address in the user's browser (the "-host=" program when hosted),
  // without a shell. False for any other address or when the browser cannot be started.
  bool LaunchURL(const TString& url);
  void SetDialogBoxMode(bool on);
  // The movie player behind the movie host: the null player unless one is set. Set it only while no
  // movie host exists.
  TMoviePlayer& GetMoviePlayer() { return *moviePlayer_; }
  void SetMoviePlayer(std::unique_ptr<TMoviePlayer> player);
  std::unique_ptr<TTextureData> CreateTextureData();
  bool IsDeviceOk() const;

  // Activation and the sound hold.
  void SetActive(bool active);
  bool IsActive() const { return active_; }
  void SetHold(bool hold);
  bool IsHeld() const { return hold_; }
  void UpdateSoundSuspend();

  // Hosting: in a page ("-wnd=") or the hosting test mode ("--axtest").
  void SetHosted(bool hosted, bool hostingTest);
  bool IsHosted() const { return hosted_; }
  bool IsHostingTest() const { return hostingTest_; }
  void SetHostWindow(video::HWND window) { hostWindow_ = window; }
  bool IsPortalPlayerMode() const;

  // The setting hook: SetSetting passes every write here once the shell holds its platform.
  void OnSettingChanged(const TString& key, const TString& value);
  // Once the hook is installed: the settings the platform keeps ("memorymax", "viewportscale") that were
  // stored before it (settings.xml's, the command line's) pass through OnSettingChanged as later writes do.
  void TakeSettingsStoredBefore();

  // Events and the frame loop.
  // modifiers -1: the current Shift and Ctrl state; point kCurrentCursorPosition: the current cursor.
  // Queued events wait for the next drain; others go to the game at once, and a false answer posts quit.
  void PostEvent(int type, int code, int modifiers, TPoint point, bool queued);
  void PostKeyEvent(int virtualKey, bool down, int modifiers, bool queued);
  void DispatchQueuedEvents();
  const std::deque<TSystemEvent>& GetQueuedEvents() const { return queuedEvents_; }
  // The window procedure.
  winfw::LRESULT HandleWindowMessage(const winfw::Message& message, bool* handled);
  // Renders whenever no message waits, and after two timer messages in a row; returns at WM_QUIT, or
  // when a termination request (sys/os/termination) is overdue.
  video::HRESULT RunFrameLoop();
  // A run without a window ends by itself: "headlessquitafterms" milliseconds (absent: 10 s; "0": no
  // limit) after the frame loop starts, the program is asked to end as by SIGTERM. The game's scripts
  // get the frame after the limit to quit by themselves; a script stuck inside a frame is interrupted a
  // second later, and one stuck before the loop starts (while it loads) once the limit has passed.
  void LimitHeadlessRun();

  // Framework callbacks (the framework's context is this object).
  void OnFrameMove(double time, float elapsed);
  // True when the frame should be presented.
  bool OnFrameRender(video::IDirect3DDevice9* device, double time, float elapsed);

  winfw::Framework& GetFramework() { return framework_; }
  const winfw::Framework& GetFramework() const { return framework_; }
  TAssetManager* GetAssetManager() const { return assetManager_.get(); }
  TStringTable* GetStringTable() const { return stringTable_.get(); }
  // The shell deletes these at shut-down, before the platform itself goes.
  void DeleteAssetManager();
  void DeleteStringTable();
  TTaskList& GetTaskList() { return tasks_; }
  TRandom& GetRandom() { return random_; }
  int GetMouseMode() const { return 0; }  // absolute coordinates throughout

  const TString& GetGameName() const { return gameName_; }
  const TString& GetVersion() const { return version_; }
  const TString& GetInternalName() const { return internalName_; }
  const TString& GetAssetsFolder() const { return assetsFolder_; }
  const TString& GetProgramFolder() const { return programFolder_; }
  const TString& GetExePath() const { return exePath_; }
  const TString& GetStartupFolder() const { return startupFolder_; }
  const TString& GetUserFolder() const { return userFolder_; }
  const TString& GetCommonFolder() const { return commonFolder_; }
  const TString& GetDesktopFolder() const { return desktopFolder_; }

 private:
  // The lock of the game whose data folder is dataFolder: held in that folder, else in the runtime folder.
  void TakeInstanceLock(const TString& dataFolder);
  // version = the executable's file version.
  void GetExeVersion();
  // The game's size and letterbox shape of the back buffer.
  void ComputeClientSize(video::UINT adapter, int width, int height, bool fullScreen, bool letterbox);
  bool CreateDevice(video::UINT adapter, bool fullScreen, int multisample);
  void ChangeDisplayMode(int width, int height, bool fullScreen, bool letterbox);
  // The setting "presentpath", which the window is made with: "auto" (also when unset), "surface" or
  // "renderer"; any other value is logged and read as "auto".
  static winfw::PresentPath ReadPresentPath();
  TPoint CurrentCursorPosition() const;
  int CurrentKeyModifiers() const;
  // The capture of a button press: the keyboard focus first when a host window is known.
  void CaptureMouse();
  void RequestMouseTracking();
  void HandleCharacter(winfw::WPARAM wParam, int modifiers);
  void HandleSystemKeyDown(int virtualKey, int modifiers);
  void HandleButton(winfw::UINT message, winfw::WPARAM wParam);

  TStartOptions startOptions_;
  bool hosted_ = false;
  bool hostingTest_ = false;
  float viewportScale_ = 1.0f;
  bool cursorShown_ = true;
  std::shared_ptr<TTexture> cursorTexture_;
  int hotX_ = 0;
  int hotY_ = 0;
  bool active_ = true;
  bool hold_ = false;
  TString assetsFolder_;
  TString programFolder_;
  TString exePath_;
  TString userFolder_;
  TString commonFolder_;
  TString desktopFolder_;
  TString startupFolder_;
  int startTime_ = 0;
  bool hoverTracking_ = false;
  bool leaveTracking_ = false;
  std::unique_ptr<TAssetManager> assetManager_;
  std::unique_ptr<TStringTable> stringTable_;
  TRandom random_;
  bool letterbox_ = false;
  int gameWidth_ = 0;
  int gameHeight_ = 0;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  TTaskList tasks_;
  TDrawCallback drawCallback_;
  TUpdateCallback updateCallback_;
  TEventCallback eventCallback_;
  TShutdownCallback shutdownCallback_;
  video::HWND hostWindow_ = nullptr;
  std::deque<TSystemEvent> queuedEvents_;
  // The exit code a close request ends the loop with; unset while the game answers it.
  std::optional<int> closeExitCode_;
  int headlessLimitMs_ = 0;  // 0: none
  TString gameName_;
  TString version_;
  TString internalName_;
  TInstanceLock instanceLock_;
  uint32_t pendingHighSurrogate_ = 0;
  TPlatformLinks links_;
  std::unique_ptr<TMoviePlayer> moviePlayer_;
  winfw::Framework framework_;
  std::unique_ptr<TPlatformRenderHost> renderHost_;
};

// Framework callbacks; the context is the platform object.
bool IsDeviceAcceptable(const video::D3DCAPS9& caps, video::D3DFORMAT adapterFormat,
                        video::D3DFORMAT backBufferFormat, bool windowed, void* context);
bool ModifyDeviceSettings(winfw::DeviceSettings* settings, void* context);
video::HRESULT OnDeviceCreated(video::IDirect3DDevice9* device, const video::D3DSURFACE_DESC& backBuffer,
                               void* context);
video::HRESULT OnDeviceReset(video::IDirect3DDevice9* device, const video::D3DSURFACE_DESC& backBuffer,
                             void* context);
void OnDeviceLost(void* context);
void OnDeviceDestroyed(void* context);
// The framework's message callback: forwards to the platform's window procedure.
winfw::LRESULT MsgProc(const winfw::Message& message, bool* handled, void* context);
// Called by the framework whenever it marks the device lost: sounds stay held until the reset.
void HoldIfActive();
// Called by the framework when it gives up after a fatal device error.
void RequestShutdown();
// The renderer's own test that the device is not lost.
bool IsDeviceUsable();

// The game's event callback with the event: false (and not called) when there is no callback (logged),
// no shell or no window manager; else the callback's answer.
bool DispatchEvent(const TEventCallback& eventCallback, const TSystemEvent* event);

// Starts a program with one argument, for LaunchURL; tests replace it (an empty function restores the
// real one, which spawns the program without a shell).
using TProgramLauncher = std::function<bool(const std::string& program, const std::string& argument)>;
void SetProgramLauncher(TProgramLauncher launcher);

// The text of an XML element "specs" describing the device and the computer.
TString CollectSystemSpecs();
// The stand-in for the system diagnostics tool: writes folder/"dxdiag.xml" from /proc and the device.
bool WriteSystemDescription(const TString& folder);

// A failed device or sound call of the platform: "DX Error: ..." with the platform's source name and the
// given line; running out of video memory tells the shell first.
void ReportPlatformDxError(video::HRESULT result, int line);

}  // namespace TS50
