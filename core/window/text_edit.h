// The one-line text field: a text window that shows an edited content with a blinking caret, or one
// "*" per character in password mode. It takes characters, Backspace, Delete, Left, Right and paste
// from the clipboard, within a length limit, without the characters of its ignore set and, unless in
// utf8 mode, ASCII only. Tab moves the focus to the next field of the modal layer. Every decision about
// an edit goes through OnEditKey, which a derived field overrides to veto edits or add sounds; each
// handled character posts kTextEditChanged named after the field. Scripts create it with the window type
// "TextEdit". Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/window/text.h"

namespace TS50 {

class TClock;

class TTextEdit : public TText {
 public:
  TS50_CREATABLE_WINDOW_KIND(TTextEdit, TText)

  // What OnEditKey is asked about.
  enum TEditKeyKind : int {
    kEditInsert = 0,   // a character is about to be inserted (its code point)
    kEditMove = 1,     // Left or Right will move the caret, or Backspace will erase before it
    kEditEnter = 2,    // Enter was typed
    kEditTab = 3,      // Tab was typed
    kEditPaste = 4,    // a paste will replace the content (character 0)
    kEditRefused = 5,  // an insertion was refused, or an edit hit the edge of the content
  };
  // The fields of one modal layer in the order they joined: the order Tab follows. Every member holds
  // the list; a field leaves it when destroyed, so it never holds a dead field.
  using TEditGroup = std::vector<TTextEdit*>;

  // Limit 10, empty, caret 0, ASCII only, the blink clock running from 0; focusable.
  TTextEdit();
  // Leaves the edit group.
  ~TTextEdit() override;

  // Joins the modal layer's edit group.
  bool OnAddedToParent() override;
  // Joins the group; reads "password", "length" (10), "ignore", "utf8" (true); the text window's keys
  // follow with the label lookup off, so "label" is the initial content, taken literally and whole.
  void Init(TWindowStyle& style) override;
  // Joins the group, then draws the text.
  void Draw() override;
  // Refreshes the shown text (the caret's blink); never stops.
  bool OnAnimate() override;
  // Enter, Tab, Backspace, control characters, the ignore set and insertion at the caret.
  bool OnChar(TString character) override;
  // Left, Right, Delete, and paste with Ctrl+V or the Paste key. Other keys below 0x5b are swallowed
  // unless Ctrl, Alt or the extended-key bit is held.
  bool OnKeyDown(int8_t key, uint32_t modifiers) override;

  // The content, with the caret at its end; no limit, filter or message.
  void SetText(const TString& text) override;
  // The content (not the shown text).
  TString GetText() const override;

  // The hook of every edit. By default: an insertion is allowed below the length limit for a character
  // the font can draw (otherwise kEditRefused is heard and the answer is false; a field without graphic
  // refuses silently); moves and pastes are allowed; Enter, Tab and refusals are not handled.
  virtual bool OnEditKey(int kind, int character);
  // OnEditKey with the first code point of character.
  bool EditKey(int kind, const TString& character);

  // Password mode refreshes the shown text.
  void SetPassword(bool on);
  bool IsPassword() const { return password_; }
  void SetUtf8(bool on) { utf8_ = on; }
  bool IsUtf8() const { return utf8_; }
  void SetIgnore(const TString& characters) { ignore_ = characters; }
  void SetLengthLimit(uint32_t limit) { lengthLimit_ = limit; }
  uint32_t GetLengthLimit() const { return lengthLimit_; }
  // In characters of the content.
  int GetCaret() const { return caret_; }
  const std::shared_ptr<TEditGroup>& GetEditGroup() const { return group_; }

  // Shows the content (masked in password mode) with the rich text's specials escaped; a focused field
  // shows the caret during the second half of each 800 ms of its blink clock.
  void UpdateDisplay();
  // Joins the group of the first other field of the modal layer (front first, depth first) that has one
  // without this field, else starts one; and starts the 200 ms refresh. Nothing outside a modal layer
  // or when already in a group.
  void JoinEditGroup();
  void LeaveEditGroup();

 private:
  // Replaces the content with the clipboard's text cut to the limit, without ignored and control
  // characters. False when the hook refuses it or the clipboard has nothing usable.
  bool Paste();
  // Moves the focus to the next shown and enabled member of the group after this field, wrapping.
  void FocusNextField();
  void PostChangeMessage();

  uint32_t lengthLimit_ = 10;
  std::shared_ptr<TEditGroup> group_;
  TString content_;
  int caret_ = 0;
  bool utf8_ = false;
  bool password_ = false;
  bool caretVisible_ = false;
  TString ignore_;
  std::shared_ptr<TClock> caretClock_;
};

}  // namespace TS50
