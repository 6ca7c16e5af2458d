// What the subsystems below start-up reach of the application shell: the platform time, sleeping, the
// main task list, whether the device is usable, the window manager, the platform's random generator,
// the clipboard, the string table, the quit request, the mouse mode and opening addresses in the browser. The
// shell (launch/app_shell.h) installs itself at start-up and removes itself at
// shut-down, as the platform installs the render host; while none is installed Get() answers null and
// callers do without a shell.
#pragma once

#include "core/base/string.h"

namespace TS50 {

class TRandom;
class TStringTable;
class TTask;
class TTaskList;
class TWindowManager;

class TShellServices {
 public:
  // The installed shell, or null.
  static TShellServices* Get();
  // Installs services (null removes them). The caller keeps ownership.
  static void Install(TShellServices* services);
  // Blocks the calling thread; needs no shell.
  static void Sleep(int ms);

  // Platform time in milliseconds.
  virtual int GetTimer() const = 0;
  virtual TTaskList* GetTaskList() const = 0;
  // The main list runs the task every frame and deletes it when its Run answers false.
  virtual void AdoptTask(TTask* task) = 0;
  // False while the device is lost.
  virtual bool IsDeviceOk() const = 0;
  // Null once the window manager has gone at shut-down.
  virtual TWindowManager* GetWindowManager() const = 0;
  virtual TRandom& GetRandom() = 0;
  virtual bool SetClipboardText(const TString& text) = 0;
  // The clipboard's text as UTF-8; empty when it holds none.
  virtual TString GetClipboardText() = 0;
  // The application's string table; null before it exists.
  virtual TStringTable* GetStringTable() const = 0;
  // Told when a device call ran out of memory.
  virtual void OnOutOfVideoMemory() = 0;
  // Ends the frame loop with the exit code.
  virtual void PostQuit(int code) = 0;
  // The game cannot go on (its main script ended with an error, `reason`): the run ends in order with the
  // failed status, at once without a window or once the program was asked to end; with a window, once the
  // person has seen the reason on the screen and closes the window.
  virtual void FailRun(const TString& reason) = 0;
  // Not 0 while the cursor is held at the window centre and moves are relative.
  virtual int GetMouseMode() const = 0;
  // Opens a web or mail address in the user's browser, never through a shell; other addresses are refused
  // (logged).
  virtual void LaunchURL(const TString& url) = 0;

 protected:
  ~TShellServices() = default;
};

}  // namespace TS50
