// The game's text field (window type "TextEdit"; the SDK's plain field stays available as "TextEditor").
// Besides the plain field's keys its description may hold "clearinitial" (false): the initial text goes on
// the first click or edit key; and "enablewindow" (""): the window of that name in the field's dialog is
// shown and enabled only while the field is not empty: from the start (the initial text counts), then as
// insertions, Backspace and the clearing of the initial text change it; "hintwindow" (""): the text window
// in the field's dialog that says why a typed character was refused, "fullhint" ("") when the field was
// full, "glyphhint" ("") when its font lacks the character; the next accepted insertion or erasure empties
// it. Each accepted character plays a typewriter sound, sfx_typing_01 or sfx_typing_02, drawn from a
// generator of the field's own, so every field plays the same sequence; a sound the game does not have is
// not played (logged once). Main thread only.
#pragma once

#include <array>

#include "core/base/asset_map.h"
#include "core/base/math/random.h"
#include "core/base/string.h"
#include "core/window/text_edit.h"

namespace TS50 {

class TCustomTextEdit : public TTextEdit {
 public:
  TS50_CREATABLE_WINDOW_KIND(TCustomTextEdit, TTextEdit)

  // The typing sounds' asset names, numbered from 1.
  static constexpr const char* kTypingSoundFormat = "audio/sfx/sfx_typing_%02d.ogg?group=0";
  static constexpr int kTypingSoundCount = 2;

  // Holds the two typing sounds.
  TCustomTextEdit();

  // "clearinitial", "enablewindow" and the hint's keys, then the plain field's keys.
  void Init(TWindowStyle& style) override;
  // The enable window takes the state of the text it starts with: here when it was made before the
  // field, at the first draw when it comes after it in the dialog.
  void PostChildrenInit(TWindowStyle& style) override;
  void Draw() override;
  // The first release empties the field and counts as handled; later ones are the text window's.
  bool OnMouseUp(const TPoint& point) override;
  // The first edit key of any kind empties the field first. Accepted insertions play a typing sound and
  // may show the enable window; Backspace may hide it. A refused insertion shows its hint; an accepted
  // insertion or erasure empties the hint window.
  bool OnEditKey(int kind, int character) override;

  bool IsInitialCleared() const { return initialCleared_; }
  const TString& GetEnableWindowName() const { return enableWindowName_; }

 private:
  // Shows and enables the enable window when the text will be `delta` characters longer than now and so
  // not empty; hides and disables it otherwise.
  void UpdateEnableWindow(int delta);
  void PlayTypingSound();
  // Sets the hint window's text; nothing without one.
  void ShowHint(const TString& hint);
  // The window of that name in the field's dialog; null when there is none.
  TWindow* FindInDialog(const TString& name);

  TAssetMap typingSounds_;
  // Which of the typing sounds the game has; a missing one is not played.
  std::array<bool, kTypingSoundCount> typingSoundHeld_{};
  TRandom typingRandom_;
  bool initialCleared_ = true;
  bool enableWindowSet_ = false;  // the first draw has set the enable window's starting state
  TString enableWindowName_;
  TString hintWindowName_;
  TString fullHint_;
  TString glyphHint_;
};

}  // namespace TS50
