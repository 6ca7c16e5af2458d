// Shell services for tests of the subsystems below start-up: a window manager, a task list, a usable
// device, a clipboard of its own, the string table a test sets and the addresses asked to open in the
// browser, kept instead of opened. Installed for the double's lifetime.
#pragma once

#include <string>
#include <vector>

#include "core/app/shell_services.h"
#include "core/app/task.h"
#include "core/base/math/random.h"
#include "sys/os/clock.h"

namespace TS50 {

class TShellServicesDouble : public TShellServices {
 public:
  explicit TShellServicesDouble(TWindowManager* manager) : manager_(manager) { TShellServices::Install(this); }
  ~TShellServicesDouble() { TShellServices::Install(nullptr); }
  TShellServicesDouble(const TShellServicesDouble&) = delete;
  TShellServicesDouble& operator=(const TShellServicesDouble&) = delete;

  int GetTimer() const override { return timer; }
  TTaskList* GetTaskList() const override { return &tasks_; }
  void AdoptTask(TTask* task) override { tasks_.Add(task); }
  bool IsDeviceOk() const override { return true; }
  TWindowManager* GetWindowManager() const override { return manager_; }
  TRandom& GetRandom() override { return random_; }
  bool SetClipboardText(const TString& text) override {
    clipboard = text;
    return true;
  }
  TString GetClipboardText() override { return clipboard; }
  TStringTable* GetStringTable() const override { return stringTable; }
  void OnOutOfVideoMemory() override {}
  void PostQuit(int code) override { quitCodes.push_back(code); }
  void FailRun(const TString& reason) override { failures.push_back(reason.CStr()); }
  int GetMouseMode() const override { return 0; }
  void LaunchURL(const TString& url) override { launchedUrls.push_back(url.CStr()); }

  // The platform time answered, in milliseconds.
  int timer = 0;
  TString clipboard;
  std::vector<std::string> launchedUrls;
  TStringTable* stringTable = nullptr;
  std::vector<int> quitCodes;
  std::vector<std::string> failures;

 private:
  TWindowManager* manager_;
  mutable TTaskList tasks_;
  TRandom random_;
};

// A shell whose time is the monotonic clock, for tests that let real time pass.
class TClockShell : public TShellServicesDouble {
 public:
  using TShellServicesDouble::TShellServicesDouble;
  int GetTimer() const override { return GetMonotonicMs(); }
};

}  // namespace TS50
