// The message queue, delivery and bubbling.
#include "core/app/shell_services.h"
#include "core/base/log.h"
#include "core/window/message.h"
#include "core/window/modal_window.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"

namespace TS50 {

// Queued messages go out first in, first out: DeliverMessage picks a starting window, SendMessage
// climbs the parents from there, and what is still unhandled at a modal window goes to the script.
// Each step either deletes the message or passes it on, so after posting the caller no longer owns
// the pointer.
void TWindowManager::PostMessage(TMessage* message) { messageQueue_.push_back(message); }

void TWindowManager::ProcessMessages() {
  while (!messageQueue_.empty()) {
    TMessage* message = messageQueue_.front();
    // Taken off before delivery, so a handler that runs this loop again cannot meet the same
    // message twice. Messages posted by handlers are drained in this same pass.
    messageQueue_.pop_front();
    DeliverMessage(message);
  }
}

void TWindowManager::DeliverMessage(TMessage* message) {
  if (message->GetType() == kQuitNow) {
    delete message;
    if (TShellServices* shell = TShellServices::Get()) shell->PostQuit(0);
    return;
  }
  TWindow* target = message->GetTarget();
  // An explicit target wins, then the focus window, then the top modal window; with none of them
  // the message is dropped.
  if (target == nullptr) target = focus_;
  if (target == nullptr) target = GetTopModal();
  if (target == nullptr) {
    delete message;
    return;
  }
  target->SendMessage(message);
}

void TWindowManager::OnScriptMessage(TMessage* message, TLuaFunction* command) {
  if (script_ != nullptr) {
    script_->OnMessage(message, command);
    return;
  }
  DebugLog(TString::Format("TWindowManager::OnScriptMessage dumps message[%p] command[%p] without processing [no script]",
                           static_cast<const void*>(message), static_cast<const void*>(command)));
  delete message;
}

void TWindow::SendMessage(TMessage* message) {
  TWindow* window = this;
  while (!window->OnMessage(message)) {
    if ((window->flags_ & kWindowModal) != 0) {
      auto* modal = window->IsKindOf(TModalWindow::ClassId()) ? static_cast<TModalWindow*>(window) : nullptr;
      if (TWindow* defaultFocus = modal != nullptr ? modal->GetDefaultFocus() : nullptr) {
        // A message Lua posted reaches the default-focus window as the Lua message itself.
        TMessage* offered = message;
        if (message->IsKindOf(TLuaMessageWrapper::ClassId())) {
          TMessage* inner = static_cast<TLuaMessageWrapper*>(message)->GetLuaMessage().GetMessage();
          if (inner != nullptr) offered = inner;
        }
        if (defaultFocus->OnMessage(offered)) break;
      }
      if (TWindowManager* manager = TWindowManager::GetInstance()) {
        // The script gets the original message, wrapper included, and takes it over, hence the
        // return that skips the delete below.
        manager->OnScriptMessage(message, nullptr);
      } else {
        delete message;
      }
      return;
    }
    window = window->parent_;
    // A chain of parents that ends without a modal window drops the message; the script does not
    // see it.
    if (window == nullptr) break;
  }
  delete message;
}

}  // namespace TS50
