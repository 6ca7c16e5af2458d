// The frame loop: render whenever no message waits, and after two timer messages in a row, while the
// window can be seen (minimized or hidden, it sleeps until input comes); and the frame callbacks it
// drives through the framework.
#include <algorithm>
#include <limits>

#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/render/renderer.h"
#include "platform/platform.h"
#include "sys/os/clock.h"
#include "sys/os/termination.h"

namespace TS50 {
namespace {

// The line of the platform's letterbox-clear error.
constexpr int kFrameClearLine = 1032;
// The exit codes the loop's failure leaves alone.
constexpr int kExitCodeUnset = 0;
constexpr int kExitCodeQuiet = 10;
// The time limit of a headless run whose settings name none.
constexpr int kDefaultHeadlessLimitMs = 10000;
// How long after the limit a script stuck inside a frame is interrupted.
constexpr int kHeadlessStuckScriptMs = 1000;
// The longest sleep of a window that cannot be seen: a request to end is seen within it.
constexpr int kHiddenWaitMs = 100;

}  // namespace

video::HRESULT TWinPlatform::RunFrameLoop() {
  const auto fail = [this] {
    const int code = framework_.GetExitCode();
    if (code == kExitCodeUnset || code == kExitCodeQuiet) framework_.SetExitCode(1);
    return video::E_FAIL;
  };
  if (framework_.IsInsideDeviceCallback() || framework_.IsInsideMainLoop()) return fail();
  framework_.SetInsideMainLoop(true);
  if (framework_.GetD3D9Device() == nullptr) {
    if (framework_.WasDeviceCreationAttempted() || video::FAILED(framework_.CreateDevice())) {
      framework_.SetInsideMainLoop(false);
      return fail();
    }
  }
  if (!framework_.IsInitialised() || framework_.GetHWND() == nullptr || framework_.GetD3D9Device() == nullptr) {
    framework_.SetInsideMainLoop(false);
    return fail();
  }

  // The limit counts from here; a script stuck in a frame is interrupted a little later.
  const bool limited = headlessLimitMs_ > 0;
  const int startMs = GetMonotonicMs();
  const int limitAtMs = TimeAdd(startMs, headlessLimitMs_);
  // The grace is added to the span, saturated: past the int range the deadline would wrap round to a
  // reading in the past and end the run at once. The clock's readings compare over spans up to that.
  const int stuckSpanMs = headlessLimitMs_ > std::numeric_limits<int>::max() - kHeadlessStuckScriptMs
                              ? std::numeric_limits<int>::max()
                              : headlessLimitMs_ + kHeadlessStuckScriptMs;
  if (limited) SetTerminationDeadline(TimeAdd(startMs, stuckSpanMs));
  int framesPastLimit = 0;
  const auto renderFrame = [&] {
    framework_.Render3DEnvironment();
    if (!limited || TimeDiff(GetMonotonicMs(), limitAtMs) < 0) return;
    // The frame after the limit is the scripts' own chance to quit.
    if (++framesPastLimit == 2 && !framework_.IsQuitPosted()) {
      DebugLog(TString::Format("The headless time limit of %d ms has passed: closing", headlessLimitMs_));
      RequestTermination(TRequestOrigin::kTimeLimit);
    }
  };

  int timerMessagesInARow = 0;
  // A close request (or a request to end, which becomes one) that came while the window could not be
  // seen: the game answers it in frames, drawn though nobody sees them, until the window shows again.
  bool answeringCloseUnseen = false;
  // A window's close is the game's to answer, and it may go on (a question asked, or a handler that does
  // not quit): the log says so once, kTerminationGraceMs after such a close.
  bool closeAnswerAwaited = false;
  bool closeGoingOnSaid = false;
  int closeDispatchedMs = 0;
  winfw::Message message;
  while (true) {
    if (PollTermination() == TTerminationStage::kOverdue) {
      // The limit came while the frame was held up past the grace as well: the log says what asked.
      if (TakeDeadlineRequest()) {
        DebugLog(TString::Format("The headless time limit of %d ms has passed", headlessLimitMs_));
      }
      // A request still untaken came while the game started, and the start outlasted its grace: no frame
      // takes it, and it is said here.
      winfw::Framework::TakeRequestToEnd();
      DebugLog(TString::Format("Still running %d ms after the request to end: shutting down", kTerminationGraceMs));
      ClearScriptInterrupt();
      break;
    }
    // No script runs here: a request that came while they ran has found them.
    ClearScriptInterrupt();
    if (closeAnswerAwaited && TimeDiff(GetMonotonicMs(), closeDispatchedMs) >= kTerminationGraceMs) {
      closeAnswerAwaited = false;
      if (!framework_.IsQuitPosted() && PollTermination() == TTerminationStage::kNone) {
        DebugLog(TString::Format("The window's close reached the game %d ms ago and the game goes on: the close is "
                                 "the game's to answer, and it ends when its scripts call QuitGame",
                                 kTerminationGraceMs));
        closeGoingOnSaid = true;
      }
    }
    // The limit came while a script held a frame up: it was interrupted, and this says why.
    if (TakeDeadlineRequest()) {
      DebugLog(TString::Format("The headless time limit of %d ms has passed: the script running was interrupted, "
                               "closing",
                               headlessLimitMs_));
    }
    if (links_.shell != nullptr) DispatchQueuedEvents();
    // Taking the message takes in the window's events, which say whether it can be seen.
    const bool messageTaken = framework_.PeekMessage(&message, true);
    if (framework_.IsWindowShown()) answeringCloseUnseen = false;
    const bool drawing = framework_.IsWindowShown() || answeringCloseUnseen;
    if (!messageTaken) {
      if (!drawing) {
        // Minimized or hidden: nothing drawn could be seen. Sleep until a window event or other input.
        framework_.WaitForMessages(kHiddenWaitMs);
        continue;
      }
      renderFrame();
      timerMessagesInARow = 0;
      continue;
    }
    if (message.message == winfw::WM_QUIT) {
      // The code the quit was posted with is the run's; a failure recorded before it stays.
      if (framework_.GetExitCode() == kExitCodeUnset) framework_.SetExitCode(static_cast<int>(message.wParam));
      break;
    }
    if (message.message == winfw::WM_CLOSE && !framework_.IsWindowShown()) answeringCloseUnseen = true;
    if (message.message == winfw::WM_CLOSE && !closeGoingOnSaid && !closeAnswerAwaited &&
        PollTermination() == TTerminationStage::kNone) {
      closeAnswerAwaited = true;
      closeDispatchedMs = GetMonotonicMs();
    }
    framework_.DispatchMessage(message);
    if (message.message != winfw::WM_TIMER) {
      timerMessagesInARow = 0;
    } else if (++timerMessagesInARow == 2) {
      // Messages that never let the queue empty still let a frame through now and then.
      timerMessagesInARow = 0;
      if (drawing) renderFrame();
    }
  }
  framework_.SetInsideMainLoop(false);
  return video::S_OK;
}

void TWinPlatform::LimitHeadlessRun() {
  headlessLimitMs_ = GetSettingInt("headlessquitafterms", kDefaultHeadlessLimitMs, 0, std::numeric_limits<int>::max());
  if (headlessLimitMs_ == 0) return;
  DebugLog(TString::Format("Without a window the game ends after %d ms at most", headlessLimitMs_));
  SetTerminationDeadline(TimeAdd(GetMonotonicMs(), headlessLimitMs_));
}

void TWinPlatform::OnFrameMove(double, float elapsed) {
  DispatchQueuedEvents();
  if (updateCallback_) updateCallback_(elapsed);
  if (links_.sound != nullptr) links_.sound->FrameTick();
}

bool TWinPlatform::OnFrameRender(video::IDirect3DDevice9* device, double, float) {
  video::D3DVIEWPORT9 saved{};
  device->GetViewport(&saved);
  const video::RECT client = framework_.GetClientRect();
  video::D3DVIEWPORT9 whole = saved;
  whole.X = 0;
  whole.Y = 0;
  whole.Width = static_cast<video::DWORD>(client.right - client.left);
  whole.Height = static_cast<video::DWORD>(client.bottom - client.top);
  device->SetViewport(&whole);
  bool fullScreen = false;
  GetDisplayMode(nullptr, nullptr, &fullScreen, nullptr, nullptr);
  if (fullScreen && letterbox_) {
    // The borders around the game's area are black.
    const video::HRESULT result = device->Clear(0, nullptr, video::D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    if (video::FAILED(result)) ReportPlatformDxError(result, kFrameClearLine);
  }
  device->SetViewport(&saved);
  if (drawCallback_) drawCallback_();
  TRenderer* renderer = TRenderer::FindInstance();
  return renderer == nullptr || renderer->TakePresentRequest();
}

}  // namespace TS50
