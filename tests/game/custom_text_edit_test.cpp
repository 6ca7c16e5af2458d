// The game's text field: the initial text cleared on first use, the window it shows and enables while it
// is not empty, and the typing sounds, heard on the manual sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/app/lua_wrappers.h"
#include "core/base/asset_manager.h"
#include "core/sound/sound.h"
#include "core/sound/sound_manager.h"
#include "core/window/button.h"
#include "core/window/text.h"
#include "core/window/window_style.h"
#include "game/custom_text_edit.h"
#include "platform/platform.h"
#include "sys/audio/null/manual_sink.h"
#include "sys/window/virtual_keys.h"
#include "tests/core/window/text_window_fixture.h"
#include "tests/support/pcm_source.h"

namespace TS50 {
namespace {

constexpr uint32_t kShownAndEnabled = kWindowVisible | kWindowEnabled;
// 30 ms of the sink at 44100 Hz.
constexpr uint32_t kTickFrames = 1323;

// A dialog layer with an OK button, hidden and disabled, and the two typing sounds: sfx_typing_01 plays
// positive samples, sfx_typing_02 negative ones, on a manual sink. Fields use the box font at size 20.
class CustomTextEditTest : public TTextWindowFixture {
 protected:
  void SetUp() override {
    TTextWindowFixture::SetUp();
    TSoundDataSourceBuilder::RegisterBuilder("pcm", &pcm_);
    for (int number = 1; number <= TCustomTextEdit::kTypingSoundCount; ++number) {
      const std::string file = "typing" + std::to_string(number) + ".pcm";
      const int16_t level = number == 1 ? 8000 : -8000;
      pcm_.Set(file, std::make_shared<TPcmSource>(std::vector<int16_t>(200, level), 44100, 1));
      auto sound = std::make_shared<TSound>(file.c_str(), 0, true);
      ASSERT_TRUE(sound->DoLoad());
      TAssetManager::GetInstance()->RegisterAsset(TString::Format(TCustomTextEdit::kTypingSoundFormat, number), sound,
                                                  false);
      typingSounds_.push_back(sound);
    }
    ok_ = new TButton;
    ok_->SetName("ok");
    ok_->SetFlags(ok_->GetFlags() & ~kShownAndEnabled);
    dialog_->AddChild(ok_, true);
  }
  void TearDown() override {
    manager_.Shutdown();
    sounds_.reset();
    TSoundDataSourceBuilder::ClearRegistry();
    TTextWindowFixture::TearDown();
  }

  TCustomTextEdit* Make(const std::string& keys) { return MakeField<TCustomTextEdit>(keys); }

  static bool Type(TTextEdit* field, char c) { return field->OnChar(TString(static_cast<uint32_t>(c))); }
  static bool Backspace(TTextEdit* field) { return field->OnChar(TString(static_cast<uint32_t>(kBackspace))); }
  bool OkShown() const { return (ok_->GetFlags() & kShownAndEnabled) == kShownAndEnabled; }
  bool OkHidden() const { return (ok_->GetFlags() & kShownAndEnabled) == 0; }

  // The typing sound heard next: 1 or 2; 0 when a few ticks bring nothing. The voice starts on the tick
  // after it was made.
  int HeardSound() {
    for (int tick = 0; tick < 4; ++tick) {
      for (const int16_t sample : sink_->Advance(kTickFrames)) {
        if (sample != 0) return sample > 0 ? 1 : 2;
      }
      sounds_->Update();
    }
    return 0;
  }

  // Types the text, noting the sound each character plays.
  std::vector<int> TypeHearing(TTextEdit* field, const std::string& text) {
    std::vector<int> heard;
    for (const char c : text) {
      EXPECT_TRUE(Type(field, c)) << c;
      heard.push_back(HeardSound());
    }
    return heard;
  }

  TPcmSourceBuilder pcm_;
  std::shared_ptr<audio::ManualSink> sink_ = std::make_shared<audio::ManualSink>();
  std::unique_ptr<TSoundManager> sounds_ = std::make_unique<TSoundManager>(sink_);
  std::vector<std::shared_ptr<TSound>> typingSounds_;
  TButton* ok_ = nullptr;
};

TEST_F(CustomTextEditTest, TheInitialTextGoesOnTheFirstClickOrTheFirstTypedCharacter) {
  TCustomTextEdit* clicked = Make(", label = 'Your name', clearinitial = true");
  EXPECT_EQ(clicked->GetText(), "Your name");
  EXPECT_TRUE(clicked->OnMouseUp(TPoint(5, 5)));
  EXPECT_EQ(clicked->GetText(), "");
  clicked->SetText("kept");
  clicked->OnMouseUp(TPoint(5, 5));
  EXPECT_EQ(clicked->GetText(), "kept");

  TCustomTextEdit* typed = Make(", label = 'Your name', clearinitial = true");
  EXPECT_TRUE(Type(typed, 'x'));
  EXPECT_EQ(typed->GetText(), "x");
  // Without the key the initial text stays.
  TCustomTextEdit* plain = Make(", label = 'Hi'");
  EXPECT_TRUE(Type(plain, 'x'));
  EXPECT_EQ(plain->GetText(), "Hix");
}

// The first key only clears the initial text: it moves and erases nothing, so typing goes in order.
TEST_F(CustomTextEditTest, AFirstEditingKeyClearsTheInitialTextAndTypingFollowsInOrder) {
  const struct {
    const char* name;
    bool (*press)(TTextEdit*);
  } firstKeys[] = {
      {"Backspace", [](TTextEdit* field) { return Backspace(field); }},
      {"Delete", [](TTextEdit* field) { return field->OnKeyDown(kDelete, 0); }},
      {"Left", [](TTextEdit* field) { return field->OnKeyDown(kLeft, 0); }},
      {"Right", [](TTextEdit* field) { return field->OnKeyDown(kRight, 0); }},
      {"Home", [](TTextEdit* field) { return field->OnKeyDown(VirtualKeyToKeyCode(winfw::VK_HOME), 0); }},
      {"End", [](TTextEdit* field) { return field->OnKeyDown(VirtualKeyToKeyCode(winfw::VK_END), 0); }},
  };
  for (const auto& key : firstKeys) {
    SCOPED_TRACE(key.name);
    TCustomTextEdit* field = Make(", label = 'Your name', clearinitial = true");
    EXPECT_TRUE(key.press(field));
    for (const char c : std::string("Ann")) EXPECT_TRUE(Type(field, c));
    EXPECT_STREQ(field->GetText().CStr(), "Ann");
    EXPECT_EQ(field->GetCaret(), 3);
    field->OnKeyDown(kLeft, 0);
    Type(field, 'e');
    EXPECT_STREQ(field->GetText().CStr(), "Anen");
  }
}

TEST_F(CustomTextEditTest, TheEnableWindowShowsWhileTheFieldHasText) {
  TCustomTextEdit* field = Make(", enablewindow = 'ok'");
  EXPECT_TRUE(OkHidden());
  Type(field, 'a');
  EXPECT_TRUE(OkShown());
  Type(field, 'b');
  Backspace(field);
  EXPECT_TRUE(OkShown());
  Backspace(field);
  EXPECT_EQ(field->GetText(), "");
  EXPECT_TRUE(OkHidden());
  // Delete does not touch it.
  Type(field, 'a');
  field->OnKeyDown(kLeft, 0);
  field->OnKeyDown(kDelete, 0);
  EXPECT_EQ(field->GetText(), "");
  EXPECT_TRUE(OkShown());
  // A name that names nothing is harmless.
  TCustomTextEdit* other = Make(", enablewindow = 'missing'");
  EXPECT_TRUE(Type(other, 'a'));
}

// From the start the enable window shows what the text holds, the initial text included: an empty
// field hides an OK that its dialog shows, a field with text shows one it hides.
TEST_F(CustomTextEditTest, TheEnableWindowStartsWithTheFieldsText) {
  const struct {
    const char* keys;
    bool okShownBefore;
    bool okShown;
  } cases[] = {
      {"", true, false},
      {", label = 'Hi'", false, true},
      {", label = 'Your name', clearinitial = true", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const uint32_t flags = ok_->GetFlags() & ~kShownAndEnabled;
    ok_->SetFlags(c.okShownBefore ? flags | kShownAndEnabled : flags);
    Make(std::string(", enablewindow = 'ok'") + c.keys);
    EXPECT_EQ(OkShown(), c.okShown);
    EXPECT_EQ(OkHidden(), !c.okShown);
  }
  // Clearing the initial text empties the field.
  TCustomTextEdit* named = Make(", enablewindow = 'ok', label = 'Your name', clearinitial = true");
  ASSERT_TRUE(OkShown());
  named->OnMouseUp(TPoint(5, 5));
  EXPECT_TRUE(OkHidden());
  // An enable window made after the field takes its state when the field is first drawn.
  TCustomTextEdit* first = Make(", enablewindow = 'later'");
  auto* later = new TButton;
  later->SetName("later");
  dialog_->AddChild(later, true);
  ASSERT_EQ(later->GetFlags() & kShownAndEnabled, kShownAndEnabled);
  first->Draw();
  EXPECT_EQ(later->GetFlags() & kShownAndEnabled, 0u);
}

TEST_F(CustomTextEditTest, EveryFieldPlaysTheSameSequenceOfTypingSounds) {
  std::vector<int> expected;
  TRandom random;
  for (int i = 0; i < 8; ++i) expected.push_back(random.RandomRange(1, 2));
  ASSERT_NE(std::count(expected.begin(), expected.end(), 1), 0);
  ASSERT_NE(std::count(expected.begin(), expected.end(), 2), 0);

  EXPECT_EQ(TypeHearing(Make(", length = 20"), "abcdefgh"), expected);
  EXPECT_EQ(TypeHearing(Make(", length = 20"), "ijklmnop"), expected);
}

TEST_F(CustomTextEditTest, ARefusedCharacterPlaysNothingAndLeavesTheEnableWindow) {
  TCustomTextEdit* field = Make(", length = 2, enablewindow = 'ok'");
  TRandom random;
  const int first = random.RandomRange(1, 2);
  EXPECT_EQ(TypeHearing(field, "ab"), (std::vector<int>{first, random.RandomRange(1, 2)}));
  ok_->SetFlags(ok_->GetFlags() & ~kShownAndEnabled);
  EXPECT_FALSE(Type(field, 'c'));
  EXPECT_EQ(HeardSound(), 0);
  EXPECT_TRUE(OkHidden());
  EXPECT_EQ(field->GetText(), "ab");
}

TEST_F(CustomTextEditTest, ARefusedCharacterSaysWhyInTheHintWindowUntilTheNextEdit) {
  auto* hint = MakeField<TText>("", "hint");
  TCustomTextEdit* field =
      Make(", length = 2, hintwindow = 'hint', fullhint = 'Two at most.', glyphhint = 'No such letter.'");
  Type(field, 'a');
  // Neither the box font nor the default one draws it.
  EXPECT_FALSE(field->OnChar("\xE4\xB8\xAD"));
  EXPECT_EQ(hint->GetText(), "No such letter.");
  Type(field, 'b');
  EXPECT_EQ(hint->GetText(), "");
  EXPECT_FALSE(Type(field, 'c'));
  EXPECT_EQ(hint->GetText(), "Two at most.");
  Backspace(field);
  EXPECT_EQ(hint->GetText(), "");
  EXPECT_EQ(field->GetText(), "a");
  // Without a hint window a refusal says nothing, harmlessly.
  TCustomTextEdit* plain = Make(", length = 1, hintwindow = 'missing', fullhint = 'Full.'");
  Type(plain, 'a');
  EXPECT_FALSE(Type(plain, 'b'));
}

// A game without one of the typing sounds types silently where that sound is drawn, and the log says so
// once, however many fields are made and keys typed.
TEST_F(CustomTextEditTest, AMissingTypingSoundIsNotPlayedAndIsToldOnce) {
  TAssetManager::GetInstance()->UnregisterAsset(TString::Format(TCustomTextEdit::kTypingSoundFormat, 2));
  std::vector<int> expected;
  TRandom random;
  for (int i = 0; i < 8; ++i) expected.push_back(random.RandomRange(1, 2) == 1 ? 1 : 0);
  ASSERT_NE(std::count(expected.begin(), expected.end(), 0), 0);
  EXPECT_EQ(TypeHearing(Make(", length = 20"), "abcdefgh"), expected);
  EXPECT_EQ(TypeHearing(Make(", length = 20"), "ijklmnop"), expected);
  std::vector<std::string> told;
  for (const std::string& text : log_.Texts()) {
    if (text.find("sfx_typing") != std::string::npos) told.push_back(text);
  }
  EXPECT_EQ(told, (std::vector<std::string>{"Text fields type without the typing sounds the game does not have: "
                                            "audio/sfx/sfx_typing_02.ogg"}));
}

}  // namespace
}  // namespace TS50
