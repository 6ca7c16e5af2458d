/*
 * Extends the plain text field with an initial text that clears on first use, a window enabled
 * only while there is text, refusal hints and typing sounds. Init reads the window names and hints
 * from the style; mouse and key events then pass through the clearing step before they reach
 * TTextEdit. What the base class answers for a key decides whether a hint, a sound or a change of
 * the enable window follows. The other windows are looked up by name at each use, so no pointers
 * to them are kept.
 */
#include "game/custom_text_edit.h"

#include <memory>

#include "core/base/log.h"
#include "core/sound/sound.h"
#include "core/sound/sound_instance.h"
#include "core/window/modal_window.h"
#include "core/window/text.h"
#include "core/window/window_manager.h"
#include "core/window/window_style.h"

namespace TS50 {
namespace {

// Both bits are set and cleared together, and the window's other flags are preserved.
constexpr uint32_t kShownAndEnabled = kWindowVisible | kWindowEnabled;

// The typing sounds are the game's to give: a game without them is told once per run of the program,
// not at every field or key.
bool gMissingTypingSoundsTold = false;

}  // namespace

TCustomTextEdit::TCustomTextEdit() {
  TString missing;
  for (int number = 1; number <= kTypingSoundCount; ++number) {
    const TString name = TString::Format(kTypingSoundFormat, number);
    typingSoundHeld_[number - 1] = typingSounds_.AddAsset(name, nullptr, true) != nullptr;
    // Cuts the name at its query part for the log, so number 1 is listed as
    // "audio/sfx/sfx_typing_01.ogg". The separator goes before each name except the first.
    if (!typingSoundHeld_[number - 1]) missing += (missing.IsEmpty() ? "" : ", ") + name.Substring(0, name.Find('?'));
  }
  if (missing.NotEmpty() && !gMissingTypingSoundsTold) {
    gMissingTypingSoundsTold = true;
    DebugLog(TString::Format("Text fields type without the typing sounds the game does not have: %s", missing));
  }
}

void TCustomTextEdit::Init(TWindowStyle& style) {
  // The sense is inverted: "clearinitial" true leaves this false, meaning the clearing is still to
  // come. Without the key the field counts as already cleared and keeps its initial text.
  initialCleared_ = !style.GetBool("clearinitial", false);
  enableWindowName_ = style.GetString("enablewindow", TString());
  hintWindowName_ = style.GetString("hintwindow", TString());
  fullHint_ = style.GetString("fullhint", TString());
  glyphHint_ = style.GetString("glyphhint", TString());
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
  // Clears before the key is passed on, so the initial text is gone even if the plain field then
  // refuses the key. The enable window is hidden here and shown again below when a character is
  // accepted.
  if (!initialCleared_) {
    initialCleared_ = true;
    SetText(TString());
    UpdateEnableWindow(0);
  }
  if (kind != kEditInsert) {
    if (!TTextEdit::OnEditKey(kind, character)) return false;
    // Backspace arrives as a move, not as an insertion; other moves leave the enable window and
    // the hint alone.
    if (kind == kEditMove && character == kBackspace) {
      UpdateEnableWindow(-1);
      ShowHint(TString());
    }
    return true;
  }
  if (!TTextEdit::OnEditKey(kind, character)) {
    // The plain field refuses a character when it is full, or else when its font cannot draw it.
    ShowHint(static_cast<uint32_t>(GetText().Length()) >= GetLengthLimit() ? fullHint_ : glyphHint_);
    return false;
  }
  ShowHint(TString());
  PlayTypingSound();
  UpdateEnableWindow(+1);
  return true;
}

void TCustomTextEdit::PlayTypingSound() {
  // The number is drawn before the check, so a missing sound gives silence for that key and is not
  // replaced by the other one.
  const int number = typingRandom_.RandomRange(1, kTypingSoundCount);
  if (!typingSoundHeld_[number - 1]) return;
  const std::shared_ptr<TSound> sound = typingSounds_.GetSound(TString::Format(kTypingSoundFormat, number));
  // The voice stays with the sound manager until it ends.
  if (sound != nullptr) sound->Play(false, 0.0f);
}

TWindow* TCustomTextEdit::FindInDialog(const TString& name) {
  if (name.IsEmpty()) return nullptr;
  TModalWindow* modal = GetParentModal();
  return modal != nullptr ? modal->FindChildWindow(name, -1) : nullptr;
}

void TCustomTextEdit::ShowHint(const TString& hint) {
  auto* text = WindowCast<TText>(FindInDialog(hintWindowName_));
  // Each accepted character asks for an empty hint, so stopping on equal text avoids a repaint per
  // key.
  if (text == nullptr || text->GetText() == hint) return;
  text->SetText(hint);
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

void TCustomTextEdit::UpdateEnableWindow(int delta) {
  TWindow* window = FindInDialog(enableWindowName_);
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
