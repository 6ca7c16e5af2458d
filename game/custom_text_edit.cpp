#include "game/custom_text_edit.h"

#include <memory>

#include "core/sound/sound.h"
#include "core/sound/sound_instance.h"
#include "core/window/modal_window.h"
#include "core/window/window_manager.h"
#include "core/window/window_style.h"

namespace TS50 {
namespace {

constexpr uint32_t kShownAndEnabled = kWindowVisible | kWindowEnabled;

}  // namespace

TCustomTextEdit::TCustomTextEdit() {
  for (int number = 1; number <= kTypingSoundCount; ++number) {
    typingSounds_.AddAsset(TString::Format(kTypingSoundFormat, number));
  }
}

void TCustomTextEdit::Init(TWindowStyle& style) {
  initialCleared_ = !style.GetBool("clearinitial", false);
  enableWindowName_ = style.GetString("enablewindow", TString());
  TTextEdit::Init(style);
}

void TCustomTextEdit::PostChildrenInit(TWindowStyle& style) {
  TTextEdit::PostChildrenInit(style);
  UpdateEnableWindow(0);
}

void TCustomTextEdit::Draw() {
  if (!enableWindowSet_) {
    enableWindowSet_ = true;
    UpdateEnableWindow(0);
  }
  TTextEdit::Draw();
}

bool TCustomTextEdit::OnMouseUp(const TPoint& point) {
  if (initialCleared_) return TTextEdit::OnMouseUp(point);
  initialCleared_ = true;
  SetText(TString());
  UpdateEnableWindow(0);
  return true;
}

bool TCustomTextEdit::OnEditKey(int kind, int character) {
  if (!initialCleared_) {
    initialCleared_ = true;
    SetText(TString());
    UpdateEnableWindow(0);
  }
  if (kind != kEditInsert) {
    if (!TTextEdit::OnEditKey(kind, character)) return false;
    if (kind == kEditMove && character == kBackspace) UpdateEnableWindow(-1);
    return true;
  }
  if (!TTextEdit::OnEditKey(kind, character)) return false;
  PlayTypingSound();
  UpdateEnableWindow(+1);
  return true;
}

void TCustomTextEdit::PlayTypingSound() {
  const int number = typingRandom_.RandomRange(1, kTypingSoundCount);
  const std::shared_ptr<TSound> sound = typingSounds_.GetSound(TString::Format(kTypingSoundFormat, number));
  // The voice stays with the sound manager until it ends.
  if (sound != nullptr) sound->Play(false, 0.0f);
}

void TCustomTextEdit::UpdateEnableWindow(int delta) {
  if (enableWindowName_.IsEmpty()) return;
  TModalWindow* modal = GetParentModal();
  TWindow* window = modal != nullptr ? modal->FindChildWindow(enableWindowName_, -1) : nullptr;
  if (window == nullptr) return;
  // The hook runs before the edit: the text will be this long.
  if (GetText().Length() + delta > 0) {
    window->SetFlags(window->GetFlags() | kShownAndEnabled);
  } else {
    window->SetFlags(window->GetFlags() & ~kShownAndEnabled);
  }
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

}  // namespace TS50
