// Framework: construction, the window, the message queue and the input state.
#include "sys/window/framework.h"

#include "sys/os/clock.h"
#include "sys/window/backend_log.h"
#include "sys/os/termination.h"
#include "sys/video/software/software_direct3d.h"

namespace TS50::winfw {

Framework::Framework(std::unique_ptr<WindowBackend> backend, const video::SoftwareAdapterConfig& adapter)
    : backend_(std::move(backend)), adapter_(adapter), startMs_(GetMonotonicMs()) {}

// The device goes before the Direct3D object that made it. A device still alive here gets its lost
// and destroyed callbacks during destruction, so whatever they capture must outlive the framework.
Framework::~Framework() {
  DestroyWindow();
  if (direct3d_ != nullptr) direct3d_->Release();
}

void Framework::SetCallbacks(FrameworkCallbacks callbacks) { callbacks_ = std::move(callbacks); }

HRESULT Framework::CreateWindow(const std::string& title) {
  if (backend_->GetHandle() != nullptr) return video::S_OK;
  // The Direct3D object is made once and kept when the window is destroyed; a later window reuses
  // it.
  if (!initialised_) {
    direct3d_ = video::CreateSoftwareDirect3D(adapter_);
    initialised_ = true;
  }
  return backend_->CreateWindow(title) ? video::S_OK : video::E_FAIL;
}

void Framework::DestroyWindow() {
  // The device goes first, so its lost and destroyed callbacks run while the window still exists.
  // Without a device this step does nothing.
  CleanupDevice();
  backend_->DestroyWindow();
}

HWND Framework::GetHWND() const { return backend_->GetHandle(); }

video::RECT Framework::GetClientRect() const {
  // Without a device both sizes are 0 and the rectangle is empty; a 640 x 480 back buffer gives
  // {0, 0, 640, 480}.
  return video::RECT{0, 0, static_cast<video::LONG>(GetBackBufferWidth()),
                     static_cast<video::LONG>(GetBackBufferHeight())};
}

void Framework::GetDesktopResolution(UINT, UINT* width, UINT* height) const {
  // Locals take the answer so that the back end gets two valid pointers even when the caller
  // passes null for one.
  UINT w = 0;
  UINT h = 0;
  backend_->GetDesktopResolution(&w, &h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

UINT Framework::GetAdapterOrdinalFromMonitor(video::POINT) const { return 0; }

void Framework::SetCursorSettings(bool showInFullScreen, bool clipInFullScreen) {
  showCursorInFullScreen_ = showInFullScreen;
  clipCursorInFullScreen_ = clipInFullScreen;
}

void Framework::SetShortcutKeySettings(bool allowWhenFullScreen, bool allowWhenWindowed) {
  shortcutKeysInFullScreen_ = allowWhenFullScreen;
  shortcutKeysWindowed_ = allowWhenWindowed;
}

bool Framework::AllowsShortcutKeys(bool fullScreen) const {
  return fullScreen ? shortcutKeysInFullScreen_ : shortcutKeysWindowed_;
}

void Framework::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  queue_.push_back(Message{GetHWND(), message, wParam, lParam});
}

// While a quit waits, the first nonzero code wins: 1 then 0 keeps 1, and 0 then 1 gives 1. Once
// PeekMessage has removed the quit, the next call sets the code afresh.
void Framework::PostQuitMessage(int exitCode) {
  // A failure already posted is not turned into success by a plain quit that follows it.
  if (!quitPosted_ || quitCode_ == 0) quitCode_ = exitCode;
  quitPosted_ = true;
}

void Framework::WaitForMessages(int timeoutMs) {
  // WM_QUIT is a flag and not a queue entry, so it needs its own test; without it the loop would
  // sleep with a quit pending.
  if (queue_.empty() && !quitPosted_) backend_->WaitForEvents(timeoutMs);
}

bool Framework::TakeRequestToEnd() {
  if (!TakeTerminationRequest()) return false;
  BackendLog(RequestToEndLine());
  return true;
}

bool Framework::PeekMessage(Message* message, bool remove) {
  backend_->PumpEvents(&queue_);
  // A run whose quit is posted is ending already: a request to end has nothing more to ask the game, whose
  // scripts may not be there to answer (a start that failed, or that the request stopped). The request is
  // said all the same.
  if (TakeRequestToEnd() && GetHWND() != nullptr && !quitPosted_) {
    queue_.push_back(Message{GetHWND(), WM_CLOSE, 0, 0});
  }
  if (!queue_.empty()) {
    // A copy, since pop_front destroys the element that is still used below.
    const Message front = queue_.front();
    if (remove) {
      queue_.pop_front();
      // The input state changes only when a message is removed, so peeking at it first does not
      // count it twice. It is updated before the caller dispatches the message, so callbacks see
      // the new state.
      TrackInputState(front);
    }
    if (message != nullptr) *message = front;
    return true;
  }
  if (!quitPosted_) return false;
  // WM_QUIT is made up here from the flag once the queue is empty. Removing it clears the flag, so
  // it is reported once; a plain peek leaves it waiting.
  if (message != nullptr) *message = Message{GetHWND(), WM_QUIT, static_cast<WPARAM>(quitCode_), 0};
  if (remove) quitPosted_ = false;
  return true;
}

// The callback's result counts only when it sets handled; otherwise the answer is 0. A callback
// that handles WM_CLOSE thereby keeps the window open.
LRESULT Framework::DispatchMessage(const Message& message) {
  bool handled = false;
  LRESULT result = 0;
  if (callbacks_.msgProc) result = callbacks_.msgProc(message, &handled);
  if (handled) return result;
  if (message.message == WM_CLOSE) {
    DestroyWindow();
    // Code 0 does not replace a failure code that is still waiting.
    PostQuitMessage(0);
  }
  return 0;
}

void Framework::TrackInputState(const Message& message) {
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      SetKeyDown(static_cast<int>(message.wParam), true);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      SetKeyDown(static_cast<int>(message.wParam), false);
      break;
    case WM_ACTIVATE:
      // Keys released while another window has the focus never reach this one.
      if (LowWord(message.wParam) == WA_INACTIVE) keysDown_.fill(false);
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_MOUSEHOVER:
      // Clicks and wheel turns carry a position too, so they update the cursor even when no move
      // came before them.
      cursor_ = video::POINT{GetXLParam(message.lParam), GetYLParam(message.lParam)};
      break;
    default:
      break;
  }
}

bool Framework::IsKeyDown(int virtualKey) const {
  // The range tests come before the indexing; codes outside 0 to 255 read as up, and SetKeyDown
  // ignores them.
  return virtualKey >= 0 && virtualKey < static_cast<int>(keysDown_.size()) && keysDown_[virtualKey];
}

void Framework::SetKeyDown(int virtualKey, bool down) {
  if (virtualKey >= 0 && virtualKey < static_cast<int>(keysDown_.size())) keysDown_[virtualKey] = down;
}

void Framework::SetTimer(UINT id, UINT intervalMs) { backend_->SetTimer(id, intervalMs); }

bool Framework::TrackMouseEvent(bool hover, bool leave) { return backend_->TrackMouse(hover, leave); }

void Framework::SetCapture() { backend_->SetCapture(true); }

void Framework::ReleaseCapture() { backend_->SetCapture(false); }

void Framework::SetFocus() { backend_->SetFocus(); }

bool Framework::SetClipboardText(const std::string& text) { return backend_->SetClipboardText(text); }

bool Framework::GetClipboardText(std::string* text) { return backend_->GetClipboardText(text); }

}  // namespace TS50::winfw
