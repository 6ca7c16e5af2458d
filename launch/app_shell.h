// The application shell: the singleton facade through which the SDK reaches the platform object, the
// main task list, the window manager, the asset manager and the string table. Built by RunApplication
// after the platform object, destroyed at shut-down; its constructor and destructor are the second half
// of start-up and the first half of shut-down, in a fixed order. It sits above every subsystem: those
// below reach it only as the TShellServices it installs (core/app/shell_services.h).
#pragma once

#include <memory>

#include "core/app/shell_services.h"
#include "core/base/string.h"
#include "core/base/system_event.h"
#include "platform/start_options.h"

namespace TS50 {

class TAssetManager;
class TShellPlatformLinks;
class TStringTable;
class TTask;
class TTaskList;
class TTexture;
class TWindowManager;
class TWinPlatform;

// The game's callbacks (the process entry hands them to RunApplication). The init callback gets the
// command line; false says the game cannot start (its main script is missing or broken, say): the frame
// loop is skipped and the run ends with kExitFailedStart. The event callback answers false to ask the
// program to quit.
using TInitCallback = bool (*)(const char* commandLine);
// The exit status of a run whose game could not start, so that a script or a packager can tell it from
// a good run.
inline constexpr int kExitFailedStart = 1;
using TGameEventCallback = bool (*)(const TSystemEvent* event);
using TGameDrawCallback = void (*)();
using TGameUpdateCallback = void (*)(float elapsedSeconds);
using TGameShutdownCallback = void (*)();

// The SDK entry: builds the platform (a window where there is a display, headless otherwise or when the
// setting "headless" is on), the shell, the renderer and the sound manager, reads the command line, runs
// the game's init and the frame loop until quit, then shuts everything down in order. Returns the
// framework's exit code, or kExitFailedStart when the game cannot start: its assets folder cannot be used
// (AssetsFolderUsable: nothing is built or written, init is not called), or the init callback is missing or
// returns false. A process may run it more than
// once: a request to end one run (a signal, the headless time limit) does not reach the next.
int RunApplication(const char* commandLine, TInitCallback init, TGameEventCallback event, TGameDrawCallback draw,
                   TGameUpdateCallback update, TGameShutdownCallback shutdown, bool allowMultiple);

// Fills 16 bytes with a new GUID.
void MakeGuid(unsigned char guid[16]);

class TAppShell final : public TShellServices {
 public:
  // The settings that start-up writes unconditionally.
  static constexpr int kMemoryMax = 536870912;
  static constexpr int kVirtualVram = 54525952;

  // Start-up's second half; takes the platform object, which the shell destroys at shut-down.
  TAppShell(std::unique_ptr<TWinPlatform> platform, const TStartOptions& startOptions);
  // Shut-down, in order.
  ~TAppShell();
  TAppShell(const TAppShell&) = delete;
  TAppShell& operator=(const TAppShell&) = delete;

  // Null before the constructor starts and after the destructor has let go of the platform's services.
  static TAppShell* Get();

  TWinPlatform* GetPlatform() const { return platform_.get(); }

  // Platform time in milliseconds.
  int GetTimer() const override;
  void PostQuit(int code) override;
  void FailRun(const TString& reason) override;

  // Installs the root screen on the first call, then creates or changes the display and tells the
  // renderer its size.
  void SetDisplayMode(int width, int height, bool fullScreen, bool letterbox, int multisample);
  // Any pointer may be null.
  void GetDisplayMode(int* width, int* height, bool* fullScreen, bool* letterbox, int* multisample) const;
  bool SetFullscreen(bool fullScreen);
  bool IsFullscreen() const;
  bool SetLetterbox(bool on);
  bool IsLetterbox() const;
  // True when "alwaysallowwindowed" is on, else whether the current mode fits the desktop as a window.
  bool IsWindowedAllowed() const;
  void LaunchURL(const TString& url) override;
  TString GetClipboardText() override;
  bool SetClipboardText(const TString& text) override;
  // The platform's generator, reseeded at start-up.
  TRandom& GetRandom() override;
  void ShowCursor(bool show);
  // Loads a texture that has not loaded yet at once; an empty pointer gives the system arrow.
  void SetCursor(std::shared_ptr<TTexture> texture, int hotX, int hotY);
  // False while the device is lost.
  bool IsDeviceOk() const override;
  void SetDialogBoxMode(bool on);
  int GetMouseMode() const override;

  TWindowManager* GetWindowManager() const override { return windowManager_.get(); }
  TAssetManager* GetAssetManager() const;
  TStringTable* GetStringTable() const override;
  TTaskList* GetTaskList() const override;
  // The main list runs the task every frame and deletes it when its Run answers false.
  void AdoptTask(TTask* task) override;
  // Hands the task back without deleting it.
  bool RemoveTask(TTask* task);
  bool InitSound();
  // A device call ran out of video memory; nothing is done about it.
  void OnOutOfVideoMemory() override {}

 private:
  std::unique_ptr<TWinPlatform> platform_;
  // The platform layer keeps no window manager of its own, so the shell holds it.
  std::unique_ptr<TWindowManager> windowManager_;
  std::unique_ptr<TShellPlatformLinks> links_;
  bool runFailed_ = false;
};

}  // namespace TS50
