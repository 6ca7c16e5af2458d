// A platform object over the headless framework, with fake shell, window system and sound links that
// record what the platform asks of them, and a game event callback that records every event.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/file_index.h"
#include "core/base/settings.h"
#include "launch/command_line.h"
#include "platform/platform.h"
#include "sys/window/headless/headless_backend.h"
#include "tests/support/log_capture.h"

namespace TS50 {

// The shell forwards mode changes to the platform, as the application shell does.
class FakeShell : public TShellLink {
 public:
  void SetDisplayMode(int width, int height, bool fullScreen, bool letterbox, int multisample) override {
    // Counted before forwarding, so the count includes requests whose display creation fails.
    ++displayModeChanges;
    platform->CreateDisplay(width, height, fullScreen, letterbox, multisample);
  }
  bool IsWindowedAllowed() override { return platform->IsWindowedAllowed(); }
  bool SetFullscreen(bool fullScreen) override { return platform->SetFullscreen(fullScreen); }
  void OnOutOfVideoMemory() override { ++outOfVideoMemory; }

  // Not owned. It is null until the fixture fills it in, and the forwarding methods above
  // dereference it unchecked.
  TWinPlatform* platform = nullptr;
  int displayModeChanges = 0;
  int outOfVideoMemory = 0;
};

class FakeWindowSystem : public TWindowSystemLink {
 public:
  bool IsInputBlocked() override { return inputBlocked; }
  void StopMovieIfPlaying() override { ++moviesStopped; }
  // Fixed at 1024 x 768, whatever the size given to the headless backend (1920 x 1080 in the
  // fixture).
  TRect GetRootWindowRect() override { return TRect(0, 0, 1024, 768); }

  bool inputBlocked = false;
  int moviesStopped = 0;
};

class FakeSound : public TSoundLink {
 public:
  void SuspendAll(bool suspend) override { suspends.push_back(suspend); }
  void FrameTick() override { ++frameTicks; }
  bool HasDevice() override { return true; }
  video::HRESULT SetCooperativeLevel(video::HWND, int level) override {
    // The level is recorded even when cooperativeResult is set to a failure, so a test can check
    // both the request and the reaction.
    cooperativeLevel = level;
    return cooperativeResult;
  }
  void CloseAllSoundObjects() override { ++closes; }

  // One entry per call, in order: a suspend followed by a resume leaves {true, false}.
  std::vector<bool> suspends;
  int frameTicks = 0;
  int cooperativeLevel = 0;
  video::HRESULT cooperativeResult = video::S_OK;
  int closes = 0;
};

class PlatformFixture : public ::testing::Test {
 protected:
  explicit PlatformFixture(const char* commandLine = "game --multiple") {
    auto backend = std::make_unique<winfw::HeadlessBackend>(1920, 1080);
    // The raw pointer has to be taken before the move below, which leaves the local unique_ptr
    // null.
    backend_ = backend.get();
    platform_ = TWinPlatform::Create(ParseCommandLine(commandLine), true, std::move(backend));
    // Set before the links are handed over, so the shell can already forward any call that comes
    // through them.
    shell_.platform = platform_.get();
    platform_->SetLinks(TPlatformLinks{&shell_, &windowSystem_, &sound_, nullptr, nullptr});
    platform_->SetGameCallbacks([this] { ++draws_; }, [this](float) { ++updates_; },
                                [this](const TSystemEvent* event) {
                                  // Stored by value, so tests can read the event after the
                                  // callback has returned.
                                  events_.push_back(*event);
                                  // Read at each event, so a test can change the answer midway.
                                  return eventAnswer_;
                                },
                                nullptr);
    platform_->ConnectFramework();
  }
  ~PlatformFixture() override {
    // Destroyed before the settings and file system are reset, and while the linked fakes and the
    // members its callbacks write to still exist.
    platform_.reset();
    ResetSettings();
    ResetFileSystem();
  }

  winfw::Framework& Framework() { return platform_->GetFramework(); }
  // Hands over the recorded events and empties the list, so a second call returns only what
  // arrived in between.
  std::vector<TSystemEvent> TakeEvents() { return std::exchange(events_, {}); }

  FakeShell shell_;
  FakeWindowSystem windowSystem_;
  FakeSound sound_;
  std::vector<TSystemEvent> events_;
  bool eventAnswer_ = true;
  int draws_ = 0;
  int updates_ = 0;
  winfw::HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<TWinPlatform> platform_;
};

}  // namespace TS50
