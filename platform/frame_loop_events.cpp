// The platform's events: building them, the queue, and the game's event callback.
#include "core/base/log.h"
#include "platform/platform.h"
#include "sys/window/virtual_keys.h"

namespace TS50 {

bool DispatchEvent(const TEventCallback& eventCallback, const TSystemEvent* event) {
  if (!eventCallback) {
    DebugLog("No event function registered! ERROR! Abort!");
    return false;
  }
  const TWinPlatform* platform = TWinPlatform::GetInstance();
  if (platform == nullptr || platform->GetLinks().shell == nullptr || platform->GetLinks().windowSystem == nullptr) {
    return false;
  }
  return eventCallback(event);
}

int TWinPlatform::CurrentKeyModifiers() const {
  int modifiers = 0;
  if (framework_.IsKeyDown(winfw::VK_CONTROL)) modifiers |= kModifierCtrl;
  if (framework_.IsKeyDown(winfw::VK_SHIFT)) modifiers |= kModifierShift;
  return modifiers;
}

// The cursor in the game's coordinates: the client position less the letterbox offset.
TPoint TWinPlatform::CurrentCursorPosition() const {
  const video::POINT client = framework_.GetCursorPos();
  const TPoint offset = GetLetterboxOffset();
  return TPoint(client.x - offset.x, client.y - offset.y);
}

void TWinPlatform::PostEvent(int type, int code, int modifiers, TPoint point, bool queued) {
  TSystemEvent event;
  event.type = type;
  event.code = code;
  event.modifiers = modifiers == -1 ? CurrentKeyModifiers() : modifiers;
  const TPoint position = point == kCurrentCursorPosition ? CurrentCursorPosition() : point;
  event.x = position.x;
  event.y = position.y;
  if (queued) {
    queuedEvents_.push_back(std::move(event));
  } else if (!DispatchEvent(eventCallback_, &event)) {
    framework_.PostQuitMessage(0);
  }
}

void TWinPlatform::PostKeyEvent(int virtualKey, bool down, int modifiers, bool queued) {
  PostEvent(down ? kEventKeyDown : kEventKeyUp, VirtualKeyToKeyCode(virtualKey), modifiers, kCurrentCursorPosition,
            queued);
}

void TWinPlatform::DispatchQueuedEvents() {
  while (!queuedEvents_.empty()) {
    // Taken off first, so that a callback draining the queue again never sees the event twice.
    const TSystemEvent event = std::move(queuedEvents_.front());
    queuedEvents_.pop_front();
    if (event.type == kEventQuit && closeExitCode_) {
      framework_.PostQuitMessage(*closeExitCode_);
      continue;
    }
    DispatchEvent(eventCallback_, &event);
  }
}

}  // namespace TS50
