/*
 * Keeps an edited string and a caret index apart from the rich text that is displayed, and
 * rebuilds the display from them after each edit and at a timed refresh that makes the caret
 * blink. Characters and keys are first put to a virtual hook where it has a say; the hook may
 * itself change the content, so the caret is checked or read again afterwards. Fields of one modal
 * layer share a list of raw pointers, which gives Tab its order and which a field must leave
 * before it dies. Joining needs a modal layer, so it is attempted at several points of a field's
 * life.
 */
#include "core/window/text_edit.h"

#include <algorithm>

#include "core/app/clock.h"
#include "core/app/shell_services.h"
#include "core/app/task.h"
#include "core/base/system_event.h"
#include "core/graphics2d/text_graphic.h"
#include "core/window/message.h"
#include "core/window/modal_window.h"
#include "core/window/window_manager.h"
#include "core/window/window_spider.h"
#include "core/window/window_style.h"

namespace TS50 {
namespace {

constexpr int kDefaultLengthLimit = 10;
// The caret blinks with this period: hidden up to its half, shown after.
constexpr int kBlinkPeriodMs = 800;
// The comparison is strict: remainders 0 to 400 hide the caret, 401 to 799 show it.
constexpr int kBlinkHiddenMs = 400;
constexpr int kRefreshMs = 200;
// A modifier outside this mask leaves a key plain, so OnKeyDown still swallows it.
constexpr uint32_t kNoPlainKeyModifiers = kModifierCtrl | kModifierAlt | kModifierExtended;

TWindowManager* Manager() { return TWindowManager::GetInstance(); }

// Finds the group a field joins: front first, depth first, the first other field whose group does not
// hold the field yet.
class TextSpider : public TWindowSpider {
 public:
  explicit TextSpider(TTextEdit* field) : field_(field) {}
  // Returning false ends the walk. The recursion hands its result up through found_, so a match
  // deep in the tree stops the outer levels too.
  bool Visit(TWindow* window) override {
    TTextEdit* other = WindowCast<TTextEdit>(window);
    if (other != nullptr && other != field_ && other->GetEditGroup()) {
      const auto& group = *other->GetEditGroup();
      if (std::find(group.begin(), group.end(), field_) == group.end()) {
        found_ = other->GetEditGroup();
        return false;
      }
    }
    window->WalkChildren(*this, false);
    return found_ == nullptr;
  }
  const std::shared_ptr<TTextEdit::TEditGroup>& GetFound() const { return found_; }

 private:
  TTextEdit* field_;
  std::shared_ptr<TTextEdit::TEditGroup> found_;
};

}  // namespace

TTextEdit::TTextEdit() : TText(false), caretClock_(TClock::Create()) {
  caretClock_->Stop();
  caretClock_->Start();
  flags_ |= kWindowFocusable;
}

TTextEdit::~TTextEdit() { LeaveEditGroup(); }

bool TTextEdit::OnAddedToParent() {
  JoinEditGroup();
  return true;
}

void TTextEdit::Init(TWindowStyle& style) {
  JoinEditGroup();
  const bool password = style.GetBool("password", false);
  // The limit is stored unsigned, so a length of -1 becomes 4294967295, in effect no limit.
  const int length = style.GetInt("length", kDefaultLengthLimit);
  const TString ignore = style.GetString("ignore", TString());
  SetUtf8(style.GetBool("utf8", true));
  // The label is the initial content: never looked up in the string table.
  TWindowManager* manager = Manager();
  // The call returns the former setting, which is put back after TText::Init so that windows made
  // later keep their lookup.
  const bool lookup = manager != nullptr && manager->SetScriptStringsFlag(false);
  if (password) SetPassword(true);
  TText::Init(style);
  if (manager != nullptr) manager->SetScriptStringsFlag(lookup);
  // After the text, so an initial label longer than the limit stays whole.
  lengthLimit_ = static_cast<uint32_t>(length);
  SetIgnore(ignore);
}

void TTextEdit::Draw() {
  JoinEditGroup();
  TText::Draw();
}

bool TTextEdit::OnAnimate() {
  UpdateDisplay();
  return true;
}

void TTextEdit::SetText(const TString& text) {
  content_ = text;
  caret_ = text.Length();
  UpdateDisplay();
}

TString TTextEdit::GetText() const { return content_; }

void TTextEdit::SetPassword(bool on) {
  password_ = on;
  UpdateDisplay();
}

void TTextEdit::UpdateDisplay() {
  bool caretShown = false;
  TWindowManager* manager = Manager();
  if (manager != nullptr && manager->GetFocus() == this) {
    // At 1300 ms the remainder is 500, so the caret shows; at 1700 ms it is 100, so it is hidden.
    // Without the focus caretShown stays false, and the rebuilt text simply lacks the caret.
    caretShown = caretClock_->GetTime() % kBlinkPeriodMs > kBlinkHiddenMs;
    if (caretShown != caretVisible_) {
      caretVisible_ = caretShown;
      manager->Invalidate();
    }
  }
  // The shown text is rich text: the typed "\" and "<" are escaped so they show as themselves.
  static const TString kCaretTag("<cursor>");
  TString shown;
  const int length = content_.Length();
  for (int i = 0; i < length; ++i) {
    // The caret tag goes in before the escape of the character it precedes; between the backslash
    // and its character it would break the escape.
    if (caretShown && i == caret_) shown += kCaretTag;
    const uint32_t c = password_ ? static_cast<uint32_t>('*') : content_.CharAt(i);
    if (c == '\\' || c == '<') shown += static_cast<uint32_t>('\\');
    shown += c;
  }
  if (caretShown && caret_ >= length) shown += kCaretTag;
  // The base version is named on purpose: the override would take the escaped text as the new
  // content and call this method again without end.
  TText::SetText(shown);
}

bool TTextEdit::EditKey(int kind, const TString& character) {
  return OnEditKey(kind, character.IsEmpty() ? 0 : static_cast<int>(character.CharAt(0)));
}

bool TTextEdit::OnEditKey(int kind, int character) {
  switch (kind) {
    case kEditInsert:
      if (GetGraphic() == nullptr) return false;
      // With a limit of 10 the tenth character is accepted at length 9, and the next one is
      // refused.
      if (static_cast<uint32_t>(content_.Length()) < lengthLimit_ && GetGraphic()->FontHasGlyph(character, true)) return true;
      // The refusal goes through the virtual call, so a derived field hears it even when it left
      // the decision to this default.
      OnEditKey(kEditRefused, static_cast<int8_t>(character));
      return false;
    case kEditMove:
    case kEditPaste:
      return true;
    default:
      return false;
  }
}

bool TTextEdit::OnChar(TString character) {
  if (character.IsEmpty()) return false;
  const uint32_t c = character.CharAt(0);
  switch (c) {
    case kEscape:
      return false;
    case kEnter:
      if (!EditKey(kEditEnter, character)) return false;
      PostChangeMessage();
      return true;
    case kTab:
      if (EditKey(kEditTab, character)) {
        PostChangeMessage();
        return true;
      }
      // The focus moves, yet the result stays false: Tab counts as handled only when the hook
      // takes it.
      FocusNextField();
      return false;
    case kBackspace:
      if (caret_ == 0) {
        const bool handled = EditKey(kEditRefused, character);
        if (handled) PostChangeMessage();
        return handled;
      }
      if (!OnEditKey(kEditMove, static_cast<int>(c))) return false;
      // The hook may have emptied the field (a derived field's first key): then nothing is left to erase.
      if (caret_ > 0) {
        // With "abcd" and the caret at 3, index 2 goes, leaving "abd" and the caret at 2.
        content_.Erase(caret_ - 1, 1);
        --caret_;
      }
      UpdateDisplay();
      PostChangeMessage();
      return true;
    default:
      break;
  }
  // Other control characters and the ignored ones are handled, though nothing changes.
  if (c < 32) {
    PostChangeMessage();
    return true;
  }
  if (c > 127 && !password_ && !utf8_) return false;
  if (ignore_.Find(c) >= 0) {
    PostChangeMessage();
    return true;
  }
  if (!EditKey(kEditInsert, character)) return false;
  // The caret is read only after the hook has answered, since a hook that emptied the field has
  // also moved it to 0.
  content_.Insert(caret_, TString(c));
  ++caret_;
  UpdateDisplay();
  PostChangeMessage();
  return true;
}

bool TTextEdit::OnKeyDown(int8_t key, uint32_t modifiers) {
  JoinEditGroup();
  const int length = content_.Length();
  switch (key) {
    case kLeft:
    case kRight: {
      const bool left = key == kLeft;
      if (left ? caret_ == 0 : caret_ >= length) {
        OnEditKey(kEditRefused, key);
        return true;
      }
      if (OnEditKey(kEditMove, key)) {
        // Checked again: the hook may have emptied the field, and the caret stays in it.
        if (left ? caret_ > 0 : caret_ < content_.Length()) caret_ += left ? -1 : 1;
        UpdateDisplay();
        return true;
      }
      break;
    }
    case kDelete:
      if (caret_ < length) {
        // The caret stays put, because the characters after it move up to its place.
        content_.Erase(caret_, 1);
        UpdateDisplay();
      } else {
        OnEditKey(kEditRefused, key);
      }
      return true;
    default:
      // The key is signed, so a negative code also counts as below 0x5b and goes on to the tests
      // that follow.
      if (key >= 0x5b) return false;
      if (((modifiers & kModifierCtrl) != 0 && key == 'V') || key == kPaste) {
        // A failed paste falls through to the modifier test: Ctrl+V is then reported as unhandled,
        // while the Paste key without modifiers is still swallowed.
        if (Paste()) return true;
      }
      break;
  }
  // Plain keys stop here, so they make no press-any-key message.
  return (modifiers & kNoPlainKeyModifiers) == 0;
}

bool TTextEdit::Paste() {
  if (!OnEditKey(kEditPaste, 0)) return false;
  TShellServices* shell = TShellServices::Get();
  TString clip = shell != nullptr ? shell->GetClipboardText() : TString();
  if (clip.IsEmpty() || (!utf8_ && !clip.IsAscii())) return false;
  // The cut comes before the filtering, so the result can be shorter than the limit: with limit 5
  // and "-" ignored, "1-2-3-4" is cut to "1-2-3" and ends as "123".
  clip = clip.Substring(0, static_cast<int>(std::min<uint32_t>(lengthLimit_, static_cast<uint32_t>(clip.Length()))));
  for (int i = 0; i < ignore_.Length(); ++i) clip.Replace(TString(ignore_.CharAt(i)), TString(), kAll);
  TString kept;
  for (int i = 0; i < clip.Length(); ++i) {
    if (clip.CharAt(i) >= 32) kept += clip.CharAt(i);
  }
  // Emptying first lets the hook below see an empty field, so a full one does not cause a refusal.
  // When nothing survived the filter, the field stays empty and the paste still counts as done.
  SetText(TString());
  if (!kept.IsEmpty()) {
    // A derived field hears the paste as typing.
    OnEditKey(kEditInsert, ' ');
    SetText(kept);
  }
  return true;
}

void TTextEdit::FocusNextField() {
  TWindowManager* manager = Manager();
  if (!group_ || manager == nullptr) return;
  // A copy: moving the focus runs other windows' handlers.
  const TEditGroup members = *group_;
  const auto self = std::find(members.begin(), members.end(), this);
  if (self == members.end()) return;
  const size_t count = members.size();
  const size_t index = static_cast<size_t>(self - members.begin());
  TTextEdit* next = this;
  // The last step comes back to this field: with 3 members and index 2 the order is 0, 1, 2. If no
  // member qualifies, next is still this field.
  for (size_t step = 1; step <= count; ++step) {
    TTextEdit* member = members[(index + step) % count];
    if (member->IsShownAndEnabled()) {
      next = member;
      break;
    }
  }
  manager->SetFocus(next);
}

void TTextEdit::PostChangeMessage() {
  if (TWindowManager* manager = Manager()) manager->PostMessage(new TMessage(kTextEditChanged, GetName()));
}

void TTextEdit::JoinEditGroup() {
  // Besides avoiding a second entry in the list, this keeps the refresh below to one schedule per
  // join.
  if (group_) return;
  TModalWindow* modal = GetParentModal();
  if (modal == nullptr) return;
  ScheduleAnimation(kRefreshMs, TAnimTask::kFromNow);
  TextSpider spider(this);
  modal->WalkChildren(spider, false);
  group_ = spider.GetFound();
  if (group_) {
    // Appending puts the field last in the Tab order, whatever its place on the screen.
    group_->push_back(this);
  } else {
    group_ = std::make_shared<TEditGroup>(TEditGroup{this});
  }
}

void TTextEdit::LeaveEditGroup() {
  if (!group_) return;
  // The list holds plain pointers, so the entry must go before the field does. Dropping the last
  // reference then frees the list itself.
  group_->erase(std::remove(group_->begin(), group_->end(), this), group_->end());
  group_.reset();
}

}  // namespace TS50
