/*
 * Answers the keys, presses and messages that reach a modal layer and keeps the state its windows
 * share. Hot keys pass through NormalizeHotKey both when stored and when looked up, so different
 * spellings of one combination meet in the map. Enter and Escape start a FindDefault walk that
 * chooses a button; without one they become a kDefaultAction message. Focus that lands on the
 * layer moves on to defaultFocus_. The window manager is tested for null at each use, so the layer
 * also works without one.
 */
#include "core/window/modal_window.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/app/clock.h"
#include "core/app/key_names.h"
#include "core/app/shell_services.h"
#include "core/base/log.h"
#include "core/base/system_event.h"
#include "core/window/button.h"
#include "core/window/message.h"
#include "core/window/window_manager.h"

namespace TS50 {
namespace {

constexpr uint32_t kShiftBit = 1;
constexpr uint32_t kCtrlBit = 2;
constexpr uint32_t kAltBit = 4;

}  // namespace

TString NormalizeHotKey(const TString& text) {
  TString lowered = text;
  lowered.ToLower();
  const std::string lower = lowered.CStr();
  std::string prefix;
  size_t keyStart = 0;
  // A lone "@" fails the size test and is treated as a key, not as a prefix with nothing behind
  // it.
  if (lower.size() > 1 && lower[0] == '@') {
    prefix = "@";
    keyStart = 1;
  } else {
    // The key follows the last modifier word written.
    const auto written = [&lower, &keyStart](const char* word) {
      const size_t at = lower.rfind(word);
      if (at == std::string::npos) return false;
      // The furthest end of a modifier word wins, whatever order they were written in: in
      // "control-alt-x" the words end at 8 and 12, so the key is "x" and the result "ctrl-alt-X".
      // In "shift--" the key is the second "-".
      keyStart = std::max(keyStart, at + std::strlen(word));
      return true;
    };
    if (written("shift-")) prefix += "shift-";
    // Searched in a statement of its own, because both spellings must move keyStart; a
    // short-circuited second search would leave its word inside the key. The prefix is still added
    // once.
    const bool ctrl = written("ctrl-");
    if (written("control-") || ctrl) prefix += "ctrl-";
    if (written("alt-")) prefix += "alt-";
  }
  std::string key = lower.substr(keyStart);
  if (key.size() == 1) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  return TString((prefix + key).c_str());
}

TModalWindow::TModalWindow() : clock_(TClock::Create()) { flags_ |= kWindowModal; }

// The tasks go before the windows they animate.
TModalWindow::~TModalWindow() {
  // The message copies the id and carries no target, so the queued message holds no pointer to the
  // modal being destroyed.
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->PostMessage(new TMessage(kModalClosed, GetId()));
  tasks_.Clear();
}

bool TModalWindow::OnAddedToParent() {
  clock_->Start();
  return true;
}

void TModalWindow::PostChildrenInit(TWindowStyle& style) {
  FitToChildren();
  TWindow::PostChildrenInit(style);
}

bool TModalWindow::OnMessage(TMessage* message) {
  const TString& name = message->GetName();
  if (message->GetType() == kCloseWindow) {
    if (name.IsEmpty()) return false;
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->CloseModal(name);
    return true;
  }
  if (name.StartsWith("http=")) {
    const TString url = name.Substring(5);
    // An empty address or an absent shell opens nothing, yet the message still counts as handled.
    TShellServices* shell = TShellServices::Get();
    if (url.NotEmpty() && shell != nullptr) shell->LaunchURL(url);
    return true;
  }
  return false;
}

bool TModalWindow::OnMouseDown(const TPoint& /*point*/) {
  TWindowManager* manager = TWindowManager::GetInstance();
  if (defaultFocus_ == nullptr || manager == nullptr || manager->GetFocus() == defaultFocus_) return false;
  // A press whose handler opened a dialog goes on in this layer: the dialog's focus stays.
  if (manager->GetTopModal() != this) return false;
  manager->SetFocus(defaultFocus_);
  return true;
}

bool TModalWindow::OnChar(TString character) {
  const bool enter = character == TString(static_cast<uint32_t>(kEnter));
  const bool escape = character == TString(static_cast<uint32_t>(kEscape));
  if (!enter && !escape) return false;
  FindDefault find;
  find.Visit(this);
  // Enter never falls back to the cancel button, nor Escape to the default one.
  if (TButton* button = enter ? find.GetDefaultButton() : find.GetCancelButton()) {
    // Its press messages are queued; a kDefaultAction now would reach scripts before them.
    button->SendPressMessages();
    return true;
  }
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindow* focus = manager != nullptr ? manager->GetFocus() : nullptr;
  // A focus in a dialog opened over this layer is not this layer's.
  if (focus != nullptr && focus != this && focus->GetParentModal() != this) focus = nullptr;
  (focus != nullptr ? focus : this)->SendMessage(new TMessage(kDefaultAction));
  return true;
}

bool TModalWindow::OnKeyDown(int8_t key, uint32_t modifiers) {
  TString keyText;
  if ((modifiers & kShiftBit) != 0) keyText += "shift-";
  if ((modifiers & kCtrlBit) != 0) keyText += "ctrl-";
  if ((modifiers & kAltBit) != 0) keyText += "alt-";
  const TString keyName = KeyCodeToName(key);
  // The exact combination is tried before the "@" entry, so a specific hot key wins over one that
  // accepts any modifiers. Modifiers 3 with key "s" look up "shift-ctrl-S", then "@S".
  auto entry = hotKeys_.find(NormalizeHotKey(keyText + keyName));
  if (entry == hotKeys_.end()) entry = hotKeys_.find(NormalizeHotKey("@" + keyName));
  if (entry == hotKeys_.end()) return false;
  // A copy: the press may change the hot keys.
  const TString buttonName = entry->second;
  PressHotKeyButton(buttonName);
  // Swallowed even when the button was not found: the key was bound, so its character must not
  // reach OnChar.
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SwallowNextCharacter();
  return true;
}

void TModalWindow::SetHotKey(const TString& keyText, const TString& buttonName) {
  const TString key = NormalizeHotKey(keyText);
  if (buttonName.IsEmpty()) {
    hotKeys_.erase(key);
  } else {
    hotKeys_[key] = buttonName;
  }
}

void TModalWindow::PressHotKeyButton(const TString& buttonName) {
  if (TButton* button = WindowCast<TButton>(FindChildWindow(buttonName, -1))) {
    button->Press();
    return;
  }
  DebugLog(TString::Format("ERROR: Hot key button not found. Button:'%s'", buttonName));
}

void TModalWindow::OnFocus(TWindow* /*previous*/) {
  TWindowManager* manager = TWindowManager::GetInstance();
  // The test against this keeps a modal that is its own default focus from asking again for the
  // focus it is just receiving.
  if (defaultFocus_ != nullptr && defaultFocus_ != this && manager != nullptr) manager->SetFocus(defaultFocus_);
}

void TModalWindow::SetDefaultFocus(TWindow* window) {
  defaultFocus_ = window;
  TWindowManager* manager = TWindowManager::GetInstance();
  // Null only clears the field; the focus stays where it is.
  if (window != nullptr && manager != nullptr && manager->GetFocus() == this) manager->SetFocus(window);
}

void TModalWindow::TrackMouseLeave(TWindow* window) {
  if (!IsTrackingMouseLeave(window)) mouseLeaveList_.PushBack(window);
}

void TModalWindow::UntrackMouseLeave(TWindow* window) {
  const auto entry = mouseLeaveList_.Find(window);
  if (entry == mouseLeaveList_.End()) return;
  // Erasing can upset a walk in progress over the list, so the walker is told through this mark.
  // TrackMouseLeave only appends and sets none.
  mouseLeaveListChanged_ = true;
  mouseLeaveList_.Erase(entry);
}

bool TModalWindow::IsTrackingMouseLeave(TWindow* window) const {
  return mouseLeaveList_.Find(window) != mouseLeaveList_.End();
}

bool TModalWindow::TakeMouseLeaveListChanged() {
  const bool changed = mouseLeaveListChanged_;
  mouseLeaveListChanged_ = false;
  return changed;
}

// A set, so a window that reports twice counts once. With two covering windows the modal stays
// opaque when one leaves and loses the flag when the second does.
void TModalWindow::UpdateOpaqueCover(TWindow* window, bool covers) {
  if (covers) {
    opaqueCover_.insert(window);
  } else {
    opaqueCover_.erase(window);
  }
  const uint32_t opaque = opaqueCover_.empty() ? 0u : static_cast<uint32_t>(kWindowOpaque);
  SetFlags((GetFlags() & ~kWindowOpaque) | opaque);
}

// One object serves one search: layer_ is taken from the first window visited and the found
// buttons are not reset. True goes on with the next sibling, false ends the current level.
bool FindDefault::Visit(TWindow* window) {
  // The layer walked first; the dialogs stacked on it are layers of their own.
  if (layer_ == nullptr) {
    layer_ = window;
  } else if ((window->GetFlags() & kWindowModal) != 0) {
    return true;
  }
  if (TButton* button = WindowCast<TButton>(window)) {
    const uint32_t flags = button->GetFlags();
    const bool usable = button->IsShownAndEnabled();
    if ((flags & kButtonDefault) != 0 && usable) defaultButton_ = button;
    if ((flags & kButtonCancel) != 0 && usable) cancelButton_ = button;
    if (defaultButton_ != nullptr && cancelButton_ != nullptr) return false;
  }
  // A stop inside this walk is not passed up, so the outer level continues and a later button
  // there can still replace one already found.
  window->WalkChildren(*this, false);
  return true;
}

}  // namespace TS50
