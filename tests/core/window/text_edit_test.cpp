// The text field: typing within its limit, caret moves and erasing, password and ASCII modes, the
// ignore set, paste, Tab through an edit group, the caret's blink, the hook a derived field overrides,
// and typed markup shown as typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/app/lua_wrappers.h"
#include "core/base/system_event.h"
#include "core/graphics2d/text_graphic.h"
#include "core/window/button.h"
#include "core/window/message.h"
#include "core/window/modal_window.h"
#include "core/window/screen.h"
#include "core/window/text_edit.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "core/window/window_style.h"
#include "tests/core/window/text_window_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_window.h"
#include "tests/support/shell_services_double.h"

namespace TS50 {
namespace {

using Names = std::vector<std::string>;

// A field that records what its hook is asked and can veto kinds of edits.
class TRecordingEdit : public TTextEdit {
 public:
  bool OnEditKey(int kind, int character) override {
    asked.emplace_back(kind, character);
    if (kind == vetoed) return false;
    return TTextEdit::OnEditKey(kind, character);
  }
  std::vector<std::pair<int, int>> asked;
  int vetoed = -1;
};

// A dialog layer under a shell with a clipboard; fields use the box font at size 20 (10 pixels a
// character), and the platform time is the test's.
class TextEditTest : public TTextWindowFixture {
 protected:
  void SetUp() override {
    TTextWindowFixture::SetUp();
    dialog_->handles = {"message"};
  }

  template <typename Field = TRecordingEdit>
  Field* Make(const std::string& keys, const char* name = "field", TWindow* parent = nullptr) {
    return MakeField<Field>(keys, name, parent);
  }

  static void Type(TTextEdit* field, const std::string& text) {
    for (char c : text) field->OnChar(TString(static_cast<uint32_t>(static_cast<unsigned char>(c))));
  }

  // The change messages delivered since the last call.
  Names Changes() {
    manager_.ProcessMessages();
    Names names;
    for (const std::string& event : WindowEvents()) {
      if (event.rfind("dialog:message ", 0) == 0) names.push_back(event.substr(15));
    }
    WindowEvents().clear();
    return names;
  }

  static std::string Shown(const TTextEdit* field) { return field->GetGraphic()->GetText().CStr(); }
};

using Asked = std::vector<std::pair<int, int>>;

TEST_F(TextEditTest, TypingStopsAtTheLimitAndTheRefusedCharacterPostsNothing) {
  TRecordingEdit* field = Make("");
  Type(field, "abcdefghij");
  EXPECT_EQ(field->GetText(), "abcdefghij");
  EXPECT_EQ(Changes().size(), 10u);
  field->asked.clear();
  EXPECT_FALSE(field->OnChar("k"));
  EXPECT_EQ(field->GetText(), "abcdefghij");
  EXPECT_EQ(field->asked, (Asked{{TTextEdit::kEditInsert, 'k'}, {TTextEdit::kEditRefused, 'k'}}));
  EXPECT_TRUE(Changes().empty());
  // Control characters and ignored ones are handled and announced, but change nothing.
  field->SetText("");
  field->SetIgnore("xy");
  EXPECT_TRUE(field->OnChar("x"));
  EXPECT_TRUE(field->OnChar(TString(static_cast<uint32_t>(1))));
  EXPECT_EQ(field->GetText(), "");
  EXPECT_EQ(Changes(), (Names{"field", "field"}));
  // Escape is left to others.
  EXPECT_FALSE(field->OnChar(TString(static_cast<uint32_t>(kEscape))));
}

TEST_F(TextEditTest, TypingStaysInTheFocusedFieldWhateverLiesUnderThePointer) {
  // A form whose panel holds a default button (also pressed by Ctrl+S) and two fields, one over the other.
  auto* form = new TModalWindow;
  form->SetName("form");
  manager_.PushModal(form);
  auto* panel = new TRecordingWindow("panel");
  panel->SetSize(400, 400);
  panel->handles = {"message"};
  form->AddChild(panel, true);
  auto* ok = new TButton;
  ok->SetName("ok");
  ok->MoveTo(300, 300);
  ok->SetSize(10, 10);
  ok->SetFlags(ok->GetFlags() | kButtonDefault);
  panel->AddChild(ok, true);
  form->SetHotKey("ctrl-S", "ok");
  TRecordingEdit* below = Make("", "below", panel);
  TRecordingEdit* full = Make(", length = 3", "full", panel);
  manager_.SetFocus(full);
  const auto typed = [](int type, int code, int modifiers = 0) {
    // The pointer rests over both fields.
    TSystemEvent event;
    event.type = type;
    event.code = code;
    event.x = 10;
    event.y = 10;
    event.modifiers = modifiers;
    return event;
  };
  for (const char c : std::string("abcde")) {
    manager_.HandleEvent(typed(kEventKeyDown, std::toupper(c)));
    manager_.HandleEvent(typed(kEventChar, c));
    manager_.HandleEvent(typed(kEventKeyUp, std::toupper(c)));
  }
  EXPECT_EQ(full->GetText(), "abc");
  EXPECT_EQ(below->GetText(), "");
  EXPECT_TRUE(below->asked.empty());
  // The modal still hears what the field leaves: its hot key and Enter press the button.
  const auto presses = [] {
    return std::count(WindowEvents().begin(), WindowEvents().end(), std::string("panel:message ok"));
  };
  WindowEvents().clear();
  manager_.HandleEvent(typed(kEventKeyDown, 'S', kModifierCtrl));
  manager_.ProcessMessages();
  EXPECT_EQ(presses(), 1);
  manager_.HandleEvent(typed(kEventKeyDown, kEnter));
  manager_.HandleEvent(typed(kEventChar, kEnter));
  manager_.ProcessMessages();
  EXPECT_EQ(presses(), 2);
  EXPECT_EQ(below->GetText(), "");
}

TEST_F(TextEditTest, TheCaretMovesAndErasesWithinTheContent) {
  TRecordingEdit* field = Make("");
  Type(field, "a");
  EXPECT_TRUE(field->OnKeyDown(kLeft, 0));
  Type(field, "b");
  EXPECT_EQ(field->GetText(), "ba");
  EXPECT_EQ(field->GetCaret(), 1);
  // Delete erases after the caret, Backspace before it.
  EXPECT_TRUE(field->OnKeyDown(kDelete, 0));
  EXPECT_EQ(field->GetText(), "b");
  Changes();
  EXPECT_TRUE(field->OnChar(TString(static_cast<uint32_t>(kBackspace))));
  EXPECT_EQ(field->GetText(), "");
  EXPECT_EQ(Changes(), Names{"field"});
  // At the edges nothing changes and the hook hears the refusal.
  field->SetText("ab");
  field->asked.clear();
  EXPECT_TRUE(field->OnKeyDown(kDelete, 0));
  EXPECT_TRUE(field->OnKeyDown(kRight, 0));
  EXPECT_TRUE(field->OnKeyDown(kLeft, 0));
  EXPECT_TRUE(field->OnKeyDown(kLeft, 0));
  EXPECT_TRUE(field->OnKeyDown(kLeft, 0));
  EXPECT_FALSE(field->OnChar(TString(static_cast<uint32_t>(kBackspace))));
  EXPECT_EQ(field->GetText(), "ab");
  EXPECT_EQ(field->GetCaret(), 0);
  EXPECT_EQ(field->asked, (Asked{{TTextEdit::kEditRefused, kDelete},
                                 {TTextEdit::kEditRefused, kRight},
                                 {TTextEdit::kEditMove, kLeft},
                                 {TTextEdit::kEditMove, kLeft},
                                 {TTextEdit::kEditRefused, kLeft},
                                 {TTextEdit::kEditRefused, kBackspace}}));
  EXPECT_TRUE(Changes().empty());
}

TEST_F(TextEditTest, ADerivedFieldVetoesEditsThroughItsHook) {
  TRecordingEdit* field = Make("");
  field->vetoed = TTextEdit::kEditInsert;
  EXPECT_FALSE(field->OnChar("a"));
  EXPECT_EQ(field->GetText(), "");
  EXPECT_TRUE(Changes().empty());
  field->vetoed = TTextEdit::kEditMove;
  field->SetText("ab");
  // A vetoed move stays put; the key is still swallowed.
  EXPECT_TRUE(field->OnKeyDown(kLeft, 0));
  EXPECT_FALSE(field->OnChar(TString(static_cast<uint32_t>(kBackspace))));
  EXPECT_EQ(field->GetText(), "ab");
  EXPECT_EQ(field->GetCaret(), 2);
  // Enter and Tab are the hook's to handle; handled, they are announced.
  field->vetoed = -1;
  class TEnterField : public TTextEdit {
   public:
    bool OnEditKey(int kind, int character) override {
      return kind == kEditEnter || TTextEdit::OnEditKey(kind, character);
    }
  };
  auto* enter = Make<TEnterField>("", "enter");
  Changes();
  EXPECT_TRUE(enter->OnChar(TString(static_cast<uint32_t>(kEnter))));
  EXPECT_FALSE(field->OnChar(TString(static_cast<uint32_t>(kEnter))));
  EXPECT_EQ(Changes(), Names{"enter"});
}

TEST_F(TextEditTest, PasswordAndAsciiModes) {
  TRecordingEdit* secret = Make(", password = true, utf8 = false");
  Type(secret, "pw");
  EXPECT_EQ(secret->GetText(), "pw");
  EXPECT_EQ(Shown(secret), "**");
  // Password mode asks about any character; an ASCII-only field refuses the others without a message.
  secret->asked.clear();
  secret->OnChar("\xC3\xA9");
  EXPECT_EQ(secret->asked.at(0), (std::pair<int, int>{TTextEdit::kEditInsert, 0xE9}));
  TRecordingEdit* ascii = Make(", utf8 = false", "ascii");
  Changes();
  EXPECT_FALSE(ascii->OnChar("\xC3\xA9"));
  EXPECT_EQ(ascii->GetText(), "");
  EXPECT_TRUE(ascii->asked.empty());
  EXPECT_TRUE(Changes().empty());
}

TEST_F(TextEditTest, ADescriptionGivesTheContentLiterallyAndWhole) {
  script_.SetLabelLookup(true);
  TRecordingEdit* field = Make(", label = 'twelve chars', length = 4, ignore = 'z'");
  EXPECT_EQ(field->GetText(), "twelve chars");
  EXPECT_EQ(field->GetCaret(), 12);
  EXPECT_EQ(field->GetLengthLimit(), 4u);
  EXPECT_TRUE(field->IsUtf8());
  EXPECT_FALSE(field->IsPassword());
  // The lookup switch is restored.
  EXPECT_TRUE(script_.SetLabelLookup(true));
  EXPECT_NE(field->GetFlags() & kWindowFocusable, 0u);
  const std::unique_ptr<TWindow> created(CreateWindowOfClass(TTextEdit::ClassId()));
  EXPECT_STREQ(created->GetClassName(), "TTextEdit");
}

TEST_F(TextEditTest, PasteReplacesTheContentWithWhatTheFieldWouldTake) {
  TRecordingEdit* field = Make(", ignore = '-'");
  struct Case {
    const char* clip;
    const char* content;
  };
  const Case cases[] = {
      {"abcdefghijklmnopqrstuvwxyzABCD", "abcdefghij"},
      {"a\nb", "ab"},
      {"a-b-c", "abc"},
      // Only ignored and control characters: the field empties.
      {"-\t-", ""},
  };
  for (const Case& c : cases) {
    field->SetText("old");
    shell_->clipboard = c.clip;
    EXPECT_TRUE(field->OnKeyDown('V', kModifierCtrl)) << c.clip;
    EXPECT_EQ(field->GetText(), c.content) << c.clip;
    EXPECT_EQ(field->GetCaret(), field->GetText().Length());
  }
  // The Paste key pastes too; the derived field hears it as typing.
  shell_->clipboard = "xy";
  field->asked.clear();
  EXPECT_TRUE(field->OnKeyDown(kPaste, 0));
  EXPECT_EQ(field->GetText(), "xy");
  EXPECT_EQ(field->asked, (Asked{{TTextEdit::kEditPaste, 0}, {TTextEdit::kEditInsert, ' '}}));
  // Nothing usable: the key falls to the plain-key rule, with Ctrl not handled.
  shell_->clipboard = "";
  EXPECT_FALSE(field->OnKeyDown('V', kModifierCtrl));
  field->SetUtf8(false);
  shell_->clipboard = "\xC3\xA9t\xC3\xA9";
  EXPECT_FALSE(field->OnKeyDown('V', kModifierCtrl));
  EXPECT_EQ(field->GetText(), "xy");
  EXPECT_TRUE(Changes().empty());
}

TEST_F(TextEditTest, KeysAreSwallowedUnlessAModifierIsHeld) {
  TRecordingEdit* field = Make("");
  EXPECT_TRUE(field->OnKeyDown(kF1, 0));
  EXPECT_FALSE(field->OnKeyDown(kF1, kModifierCtrl));
  EXPECT_FALSE(field->OnKeyDown(kF1, kModifierAlt));
  EXPECT_TRUE(field->OnKeyDown('S', kModifierShift));
  // From 0x5b up, keys are not the field's.
  EXPECT_FALSE(field->OnKeyDown(0x5b, 0));
}

TEST_F(TextEditTest, TabFollowsTheGroupPastHiddenFields) {
  TRecordingEdit* e1 = Make("", "e1");
  TRecordingEdit* e2 = Make("", "e2");
  TRecordingEdit* e3 = Make("", "e3");
  ASSERT_EQ(e1->GetEditGroup(), e3->GetEditGroup());
  EXPECT_EQ(*e1->GetEditGroup(), (TTextEdit::TEditGroup{e1, e2, e3}));
  e2->SetFlags(e2->GetFlags() & ~kWindowVisible);
  const TString tab(static_cast<uint32_t>(kTab));
  EXPECT_FALSE(e1->OnChar(tab));
  EXPECT_EQ(manager_.GetFocus(), e3);
  EXPECT_FALSE(e3->OnChar(tab));
  EXPECT_EQ(manager_.GetFocus(), e1);
  // Alone in its group, a field keeps the focus.
  auto* other = new TRecordingModal("other");
  manager_.PushModal(other);
  auto* alone = new TRecordingEdit;
  other->AddChild(alone, true);
  EXPECT_EQ(alone->GetEditGroup()->size(), 1u);
  alone->OnChar(tab);
  EXPECT_EQ(manager_.GetFocus(), alone);
}

TEST_F(TextEditTest, ADestroyedFieldLeavesItsGroup) {
  TRecordingEdit* e1 = Make("", "e1");
  TRecordingEdit* e2 = Make("", "e2");
  TRecordingEdit* e3 = Make("", "e3");
  const std::shared_ptr<TTextEdit::TEditGroup> group = e1->GetEditGroup();
  dialog_->RemoveChild(e2);
  manager_.SafeDestroyWindow(e2);
  manager_.DestroyPendingWindows();
  EXPECT_EQ(*group, (TTextEdit::TEditGroup{e1, e3}));
  // Tab walks the group that is left (the sanitizers watch).
  e1->OnChar(TString(static_cast<uint32_t>(kTab)));
  EXPECT_EQ(manager_.GetFocus(), e3);
}

// The script destroys the field being typed in: its dialog takes the focus, as a press on it would give
// it, so that the keys go on reaching the script as "raw:" messages and Escape brings its own message
// before the default action's. The field had the focus from a press, or as the dialog's default focus.
TEST_F(TextEditTest, KeysGoOnReachingTheScriptAfterTheFocusedFieldIsDestroyed) {
  const auto press = [this](int code, char character) {
    TSystemEvent event;
    event.code = code;
    for (const int type : {kEventKeyDown, kEventChar, kEventKeyUp}) {
      event.type = type;
      if (type == kEventChar) event.code = static_cast<unsigned char>(character);
      manager_.HandleEvent(event);
    }
  };
  const auto lua = [this](const char* code) {
    EXPECT_EQ(luaL_dostring(script_.GetLuaState(), code), 0) << code;
    lua_settop(script_.GetLuaState(), 0);
  };
  // The script's queued messages, oldest first: "kind:name".
  const auto queued = [this] {
    EXPECT_EQ(luaL_dostring(script_.GetLuaState(),
                            "local names = {} "
                            "for i, m in ipairs(gMessageQueue) do names[i] = m.type .. ':' .. m.name end "
                            "gMessageQueue = {} return table.concat(names, ',')"),
              0);
    const std::string names = lua_tostring(script_.GetLuaState(), -1);
    lua_settop(script_.GetLuaState(), 0);
    return names;
  };
  for (const bool defaultFocus : {false, true}) {
    SCOPED_TRACE(defaultFocus ? "the dialog's default focus" : "focused by a press");
    // A plain dialog: what it does not take goes on to the script.
    lua("PushModal('form')");
    TModalWindow* form = manager_.GetTopModal();
    TTextEdit* field = MakeField<TTextEdit>("", "field", form);
    if (defaultFocus) {
      form->SetDefaultFocus(field);
      manager_.SetFocus(form);
    } else {
      TSystemEvent click;
      click.x = 5;
      click.y = 5;
      for (const int type : {kEventLeftButtonDown, kEventLeftButtonUp}) {
        click.type = type;
        manager_.HandleEvent(click);
      }
    }
    ASSERT_EQ(manager_.GetFocus(), field);
    manager_.ProcessMessages();
    queued();
    // The field takes the key: only its change is told.
    press('A', 'a');
    EXPECT_EQ(field->GetText(), "a");
    EXPECT_EQ(queued(), std::to_string(kTextEditChanged) + ":field");

    lua("DestroyWindow('field')");
    press('B', 'b');
    EXPECT_EQ(manager_.GetFocus(), form);
    EXPECT_EQ(queued(), std::to_string(kPressAnyKey) + ":raw:B");
    press(kEscape, '\x1b');
    EXPECT_EQ(queued(), std::to_string(kPressAnyKey) + ":raw:\x1b," + std::to_string(kDefaultAction) + ":");
    manager_.PopModal();
    manager_.DestroyPendingWindows();
  }
}

TEST_F(TextEditTest, TheFocusedFieldShowsTheCaretInTheSecondHalfOfEachBlink) {
  TRecordingEdit* field = Make(", label = 'ab'");
  field->OnKeyDown(kLeft, 0);
  TRecordingEdit* unfocused = Make(", label = 'cd'", "unfocused");
  manager_.SetFocus(field);
  struct Case {
    int ms;
    const char* shown;
  };
  const Case cases[] = {{0, "ab"}, {400, "ab"}, {401, "a<cursor>b"}, {799, "a<cursor>b"}, {800, "ab"}, {1201, "a<cursor>b"}};
  for (const Case& c : cases) {
    shell_->timer = c.ms;
    field->OnAnimate();
    unfocused->OnAnimate();
    EXPECT_EQ(Shown(field), c.shown) << c.ms;
    EXPECT_EQ(Shown(unfocused), "cd") << c.ms;
  }
  // The caret counts the content's characters, past the escapes of the shown text.
  field->SetText("<\\");
  field->OnKeyDown(kLeft, 0);
  field->OnAnimate();
  EXPECT_EQ(Shown(field), "\\<<cursor>\\\\");
}

TEST_F(TextEditTest, TypedMarkupIsShownAsTyped) {
  TRecordingEdit* field = Make("");
  Type(field, "<b>x");
  EXPECT_EQ(field->GetText(), "<b>x");
  EXPECT_EQ(Shown(field), "\\<b>x");
  // One plain run of four characters.
  const auto& runs = field->GetGraphic()->GetLines().at(0)->runs;
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FALSE(runs[0].bold);
  EXPECT_FALSE(runs[0].cursor);
  EXPECT_EQ(runs[0].endX - runs[0].startX, 40);
  field->SetText("a\\b");
  EXPECT_EQ(Shown(field), "a\\\\b");
  EXPECT_EQ(field->GetGraphic()->GetLines().at(0)->runs.at(0).endX - field->GetGraphic()->GetLines().at(0)->runs.at(0).startX, 30);
}

// A button's label is the text window named "label" anywhere below it.
using ButtonLabelTest = TextEditTest;

TEST_F(ButtonLabelTest, TheLabelIsTheTextOfTheDescendantNamedLabel) {
  auto* button = new TButton;
  dialog_->AddChild(button, true);
  auto* inner = new TWindow;
  button->AddChild(inner, true);
  TText* label = Make<TText>("", "label");
  dialog_->RemoveChild(label);
  inner->AddChild(label, true);
  button->SetLabel("Go");
  EXPECT_EQ(label->GetText(), "Go");
  EXPECT_EQ(button->GetLabel(), "Go");
  // A "label" that is no text window is left alone.
  auto* plain = new TButton;
  dialog_->AddChild(plain, true);
  auto* notText = new TWindow;
  notText->SetName("label");
  plain->AddChild(notText, true);
  plain->SetLabel("Go");
  EXPECT_EQ(plain->GetLabel(), "");
}

// Scripts reach labels by window name in the top modal: text windows and buttons, nothing else.
TEST_F(ButtonLabelTest, ScriptsSetAndGetLabelsByName) {
  auto* button = new TButton;
  button->SetName("go");
  dialog_->AddChild(button, true);
  TText* label = Make<TText>("", "label");
  dialog_->RemoveChild(label);
  button->AddChild(label, true);
  TText* caption = Make<TText>("", "caption");
  auto* plain = new TWindow;
  plain->SetName("plain");
  dialog_->AddChild(plain, true);

  lua_State* L = script_.GetLuaState();
  const char* code =
      "SetLabel('go', 'Again') SetLabel('caption', 'Hello') SetLabel('plain', 'x') SetLabel('nosuch', 'x')\n"
      "return GetLabel('go') .. '|' .. GetLabel('caption') .. '|' .. GetLabel('plain')";
  ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
  EXPECT_STREQ(lua_tostring(L, -1), "Again|Hello|plain_is_not_a_TText_window_or_TButton");
  lua_settop(L, 0);
  EXPECT_EQ(label->GetText(), "Again");
  EXPECT_EQ(caption->GetText(), "Hello");
}

}  // namespace
}  // namespace TS50
