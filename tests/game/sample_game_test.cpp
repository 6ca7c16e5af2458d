// The sample game played through in-process, on the build tree's assembled assets folder: input goes in
// as window messages through the framework, one scenario step after another, each waiting (frame by
// frame, on a manual clock) until the game shows what the step is for. Sound plays into a manual sink.
// A second run on the same data folders finds what the first stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/prefs_db.h"
#include "core/graphics2d/particle_renderer.h"
#include "core/graphics2d/sprite.h"
#include "core/graphics2d/text_graphic.h"
#include "core/render/proxy_texture.h"
#include "core/sound/sound_manager.h"
#include "core/window/image.h"
#include "core/window/screen.h"
#include "core/window/slider.h"
#include "core/window/text.h"
#include "core/window/window_manager.h"
#include "game/first_frame.h"
#include "game/fx_sprite.h"
#include "game/game_item.h"
#include "game/game_window.h"
#include "game/user_options.h"
#include "launch/app_shell.h"
#include "platform/platform.h"
#include "sys/audio/null/manual_sink.h"
#include "sys/os/clock.h"
#include "sys/window/messages.h"
#include "sys/window/virtual_keys.h"
#include "tests/support/full_disk.h"
#include "tests/support/guide_run.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

using namespace winfw;

// 30 ms of the sink at 44100 Hz, one tick of the sound thread.
constexpr uint32_t kTickFrames = 1323;
// The manual clock's step per frame: a 60 Hz display's.
constexpr int kFrameMs = 17;

void Post(UINT message, WPARAM wParam, LPARAM lParam) {
  TAppShell::Get()->GetPlatform()->GetFramework().PostMessage(message, wParam, lParam);
}
void MoveMouse(int x, int y, bool held = false) { Post(WM_MOUSEMOVE, held ? MK_LBUTTON : 0, MakeLParam(x, y)); }
void Press(int x, int y) {
  MoveMouse(x, y);
  Post(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y));
}
void Release(int x, int y) { Post(WM_LBUTTONUP, 0, MakeLParam(x, y)); }
void Click(int x, int y) {
  Press(x, y);
  Release(x, y);
}
// Escape as the keyboard sends it: its press and its character, each repeat again (flagged as one), and
// the release once the key is let go.
void EscapeDown(bool repeat = false) {
  Post(WM_KEYDOWN, VK_ESCAPE, MakeKeyLParam({.wasDown = repeat}));
  Post(WM_CHAR, 27, MakeKeyLParam({.wasDown = repeat}));
}
void EscapeUp() { Post(WM_KEYUP, VK_ESCAPE, MakeKeyLParam({.wasDown = true, .release = true})); }
void Escape() {
  EscapeDown();
  EscapeUp();
}
void Type(const std::string& text) {
  for (const char c : text) Post(WM_CHAR, static_cast<unsigned char>(c), MakeKeyLParam({}));
}
// Presses at the pointer's first point, moves through the others with the button held, releases at the last.
void Drag(const std::vector<TPoint>& path) {
  Press(path.front().x, path.front().y);
  for (const TPoint& point : path) MoveMouse(point.x, point.y, true);
  Release(path.back().x, path.back().y);
}
// Points from `from` to `to` at most `apart` pixels apart along either axis.
std::vector<TPoint> Line(const TPoint& from, const TPoint& to, int apart = 6) {
  const int steps = std::max(1, (std::max(std::abs(to.x - from.x), std::abs(to.y - from.y)) + apart - 1) / apart);
  std::vector<TPoint> points;
  for (int i = 0; i <= steps; ++i) {
    points.emplace_back(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
  }
  return points;
}
// Points on the circle about (cx, cy) from `fromDegrees` to `toDegrees` (clockwise on the screen, 0 to the
// right), every 10 degrees.
std::vector<TPoint> Arc(int cx, int cy, int radius, int fromDegrees, int toDegrees) {
  std::vector<TPoint> points;
  for (int degrees = fromDegrees; degrees <= toDegrees; degrees += 10) {
    const double radians = degrees * 3.14159265358979 / 180.0;
    points.emplace_back(cx + static_cast<int>(std::lround(radius * std::cos(radians))),
                        cy + static_cast<int>(std::lround(radius * std::sin(radians))));
  }
  return points;
}

TWindow* Find(const char* name) { return TWindowManager::GetInstance()->GetRootWindow()->FindChildWindow(name, -1); }
// Where the window stands in its parent; (-1, -1) when there is none.
TPoint PlaceOf(const char* name) {
  TWindow* window = Find(name);
  return window != nullptr ? TPoint(window->GetRect().left, window->GetRect().top) : TPoint(-1, -1);
}
bool Shown(const char* name) {
  TWindow* window = Find(name);
  return window != nullptr && (window->GetFlags() & kWindowVisible) != 0;
}
TPoint CentreOf(const char* name) {
  TWindow* window = Find(name);
  if (window == nullptr) {
    ADD_FAILURE() << "no window " << name;
    return TPoint(0, 0);
  }
  const TRect rect = window->GetScreenRect();
  return TPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}
void ClickOn(const char* name) {
  const TPoint centre = CentreOf(name);
  Click(centre.x, centre.y);
}

// The atlas page the item's picture lies on; null when the picture has a texture of its own (or the item
// has no picture).
std::shared_ptr<TTexture> AtlasPageOf(const char* name) {
  auto* item = WindowCast<GameItem>(Find(name));
  const auto entry = item != nullptr && item->GetSprite() ? AssetCast<TProxyTexture>(item->GetSprite()->GetTexture())
                                                          : nullptr;
  return entry ? entry->GetTarget() : nullptr;
}

std::string Lua(const std::string& expression) { return TGuideRun::LuaValue(expression); }

// A label's characters as the text shows them: a backslash of the markup shows the character after it.
std::string Unquoted(const std::string& label) {
  std::string shown;
  for (size_t i = 0; i < label.size(); ++i) shown += label[i] == '\\' && i + 1 < label.size() ? label[++i] : label[i];
  return shown;
}

// Whether the button's label lies on one line within the button.
bool LabelFits(const char* button) {
  TWindow* window = Find(button);
  auto* label = window != nullptr ? WindowCast<TText>(window->FindChildWindow("label", -1)) : nullptr;
  if (label == nullptr || label->GetGraphic() == nullptr || label->GetGraphic()->GetLineCount() != 1) return false;
  int right = 0;
  for (const TTextRun& run : label->GetGraphic()->GetLines().front()->runs) right = std::max(right, run.endX);
  return right <= window->GetRect().Width();
}

// Whether the effect, or one it made, draws its particles without a picture: each one a flat square of
// light. (Its stars may well add up to white where they cross; a picture read back cannot tell the two.)
bool DrawsWithoutAPicture(TFxSprite& effect) {
  const auto* renderer = dynamic_cast<const T2dParticleRenderer*>(effect.GetParticleSystem().GetRenderer());
  if (renderer != nullptr && !renderer->HasTexture()) return true;
  for (const std::shared_ptr<TSprite>& child : effect.GetChildren()) {
    if (auto* made = dynamic_cast<TFxSprite*>(child.get()); made != nullptr && DrawsWithoutAPicture(*made)) return true;
  }
  return false;
}

// The sum of the drawn frame's colour values over a rectangle.
long PixelSum(const TRect& rect) {
  std::vector<uint8_t> rgb;
  int width = 0;
  int height = 0;
  if (!ReadBackBuffer(&rgb, &width, &height)) return -1;
  long sum = 0;
  for (int y = std::max(0, rect.top); y < std::min(height, rect.bottom); ++y) {
    for (int x = std::max(0, rect.left); x < std::min(width, rect.right); ++x) {
      for (int c = 0; c < 3; ++c) sum += rgb[(static_cast<size_t>(y) * width + x) * 3 + c];
    }
  }
  return sum;
}

// Where the safe's dial, as drawn, points its red mark: the angle (degrees clockwise from 12 o'clock) of
// the red pixels' centre about the dial's centre (168, 420); -1 when the frame shows none there.
double DrawnDialMark() {
  std::vector<uint8_t> rgb;
  int width = 0;
  int height = 0;
  if (!ReadBackBuffer(&rgb, &width, &height)) return -1;
  constexpr int kCx = 168, kCy = 420, kRadius = 56;
  double sumX = 0, sumY = 0;
  int count = 0;
  for (int y = std::max(0, kCy - kRadius); y < std::min(height, kCy + kRadius); ++y) {
    for (int x = std::max(0, kCx - kRadius); x < std::min(width, kCx + kRadius); ++x) {
      const uint8_t* pixel = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      if (pixel[0] < 170 || pixel[1] > 90 || pixel[2] > 90) continue;
      sumX += x - kCx;
      sumY += y - kCy;
      ++count;
    }
  }
  if (count == 0) return -1;
  const double degrees = std::atan2(sumX, -sumY) * 180.0 / 3.14159265358979;
  return degrees < 0 ? degrees + 360 : degrees;
}

// The profiles a database shows: each one's name and game, and who plays.
std::string ProfilesStored(TPrefsDB& prefs) {
  std::string shown = std::to_string(prefs.GetNumUsers()) + ":";
  for (int user = 0; user < prefs.GetNumUsers(); ++user) {
    shown += std::string(" ") + prefs.GetPref(kPrefName, user, "?").CStr() + "[" +
             prefs.GetPref(kPrefGameData, user, "?").CStr() + "]";
  }
  return shown + "; playing " + std::to_string(prefs.GetCurrentUser());
}

// One step of the scenario: what it does once, then what the game must show within `frameLimit` frames.
// Frames are many and cheap: a room waits for its atlas, built on the loader's thread as fast as the
// machine lets it.
constexpr int kStepFrameLimit = 5000;
struct TStep {
  const char* what;
  std::function<void()> act;
  std::function<bool()> done;
  int frameLimit = kStepFrameLimit;
};

class SampleGameTest : public ::testing::Test {
 protected:
  SampleGameTest() : game_(SAMPLE_ASSETS_DIR, {}) {
    game_.UseManualSink(sink_);
    // A window of the game's size, so that input arrives in game coordinates as it is sent.
    game_.BeforeStart([] {
      TPrefsDB prefs(true);
      prefs.SetPrefInt(kPrefFullscreen, 0, TPrefsDB::kGlobal, true);
    });
  }

  // Plays the steps in order; each must be done within its frame limit. The run ends when the game quits
  // (or, failing that, after the last step).
  void Play(const std::vector<TStep>& steps) {
    size_t next = 0;
    int framesInStep = 0;
    bool acted = false;
    // Each run starts its log afresh.
    logAtStep_.clear();
    game_.Run(
        [&] {
          clock_.Advance(kFrameMs);
          if (next >= steps.size()) return false;
          const TStep& step = steps[next];
          if (!acted) {
            step.act();
            acted = true;
            return true;
          }
          if (step.done()) {
            // What the next step waits for may come in the very next update.
            logAtStep_ = game_.Log();
            ++next;
            framesInStep = 0;
            acted = false;
          } else if (++framesInStep > step.frameLimit) {
            ADD_FAILURE() << "step \"" << step.what << "\" was not done within " << step.frameLimit << " frames";
            return false;
          }
          return true;
        },
        static_cast<int>(steps.size()) * kStepFrameLimit);
    stepsDone_ = next;
  }

  // The lines of the log that equal `text`, counted.
  // A line logged again within a second is counted ("(repeated N times)"): the repeats count too.
  static int LogCount(const std::string& log, const std::string& text) { return CountLogged(LogLinesAfter(log, ""), text); }
  int LogCount(const std::string& text) const { return LogCount(game_.Log(), text); }
  // Whether the log holds the line `text` once more than when the step began; Logged: a step done then.
  bool NewlyLogged(const std::string& text) const { return LogCount(text) > LogCount(logAtStep_, text); }
  std::function<bool()> Logged(const std::string& text) {
    return [this, text] { return NewlyLogged(text); };
  }

  // Whether a few ticks of the sink bring a sample other than silence.
  bool SoundHeard() {
    for (int tick = 0; tick < 4; ++tick) {
      const std::vector<int16_t> samples = sink_->Advance(kTickFrames);
      if (std::any_of(samples.begin(), samples.end(), [](int16_t sample) { return sample != 0; })) return true;
      TSoundManager::GetInstance()->Update();
    }
    return false;
  }
  // Advances the sink until its voices have ended: true once four ticks in a row are silent.
  bool DrainToSilence() {
    int silent = 0;
    for (int tick = 0; tick < 200 && silent < 4; ++tick) {
      const std::vector<int16_t> samples = sink_->Advance(kTickFrames);
      silent = std::all_of(samples.begin(), samples.end(), [](int16_t sample) { return sample == 0; }) ? silent + 1 : 0;
      TSoundManager::GetInstance()->Update();
    }
    return silent >= 4;
  }

  TManualClockScope clock_{1000};
  std::shared_ptr<audio::ManualSink> sink_ = std::make_shared<audio::ManualSink>();
  TGuideRun game_;
  size_t stepsDone_ = 0;
  std::string logAtStep_;
};

TEST_F(SampleGameTest, PlayedThroughAndRestored) {
  // Values the steps note for later ones.
  long gemBefore = 0;
  float musicBefore = 0;
  bool keyHeard = false, silenceBeforeKey = false, silenceBeforeTyping = false, typingHeard = false;
  float musicLevel = 0;
  int framesAfterSecondClose = 0;
  std::vector<TPoint> arrowWhilePaused;
  TPoint arrowBeforePause;
  const TRect gem(880, 600, 944, 664);
  int sparkleFrames = 0, picturelessFrames = 0, framesInVault = 0, vaultShown = 0, framesPaused = 0;
  int pausesShown = 0;
  // Where the lever turns, and its knob's distance from there.
  const TPoint leverFoot(672, 510);
  constexpr int kKnob = 86;

  // Lines counted from the start of the step that waits for them, so a step waits for its own.
  const std::vector<TStep> steps = {
      {"the first start makes Player and shows the workshop", [] {}, Logged("Room shown: workshop")},
      {"the workshop's pictures lie on one atlas page, the scrolling sky on a texture of its own",
       [] {},
       [] {
         const std::shared_ptr<TTexture> page = AtlasPageOf("background");
         bool shared = page != nullptr;
         for (const char* name : {"lever", "safe", "gem", "window_frame", "inventory_bar"}) {
           shared = shared && AtlasPageOf(name) == page;
         }
         auto* sky = WindowCast<GameItem>(Find("sky"));
         return shared && sky != nullptr && sky->GetSprite() != nullptr && AtlasPageOf("sky") == nullptr;
       }},
      {"the gem, hovered, glows and sparkles",
       [&] {
         gemBefore = PixelSum(gem);
         // A move hovers the gem; the next one enters it.
         for (const TPoint& point : Line(TPoint(900, 620), TPoint(914, 634))) MoveMouse(point.x, point.y);
       },
       [&] {
         auto* field = WindowCast<TGameWindow>(Find("field"));
         return field != nullptr && field->GetEffects().size() == 1 && PixelSum(gem) != gemBefore;
       }},
      {"the sparkle's first half second draws every particle with its picture, the glint's too",
       [] {},
       [&] {
         auto* field = WindowCast<TGameWindow>(Find("field"));
         for (const GameEffectEntry& entry : field->GetEffects()) {
           picturelessFrames += entry.effect != nullptr && DrawsWithoutAPicture(*entry.effect) ? 1 : 0;
         }
         return ++sparkleFrames == 30;
       }},
      {"the note opens in rich text", [] { ClickOn("note"); }, Logged("Note shown")},
      {"and closes", [] { ClickOn("close"); }, [] { return Find("notetext") == nullptr; }},
      {"the dial turned to its mark opens the safe", [] { Drag(Arc(168, 420, 30, -90, 30)); },
       [] { return Lua("gState.safe") == "1"; }},
      {"a click puts the key in the bar, and its voice reaches the sink",
       [&] {
         // The music held silent for the moment, so that the sink carries the key's voice alone.
         musicLevel = TSoundManager::GetInstance()->GetOwnGroupVolume(kMusicGroup);
         TSoundManager::GetInstance()->SetGroupVolume(kMusicGroup, 0);
         silenceBeforeKey = DrainToSilence();
         Click(208, 420);
       },
       [&] {
         if (Lua("gState.key") != "bar") return false;
         keyHeard = SoundHeard();
         TSoundManager::GetInstance()->SetGroupVolume(kMusicGroup, musicLevel);
         return true;
       }},
      {"the lever, held half-way, follows the hand and opens nothing",
       [&] {
         Press(leverFoot.x, leverFoot.y - kKnob);
         for (const TPoint& point : Arc(leverFoot.x, leverFoot.y, kKnob, -90, -70)) MoveMouse(point.x, point.y, true);
       },
       [] {
         const double angle = std::stod(Lua("GetProperty('lever', 'angle')"));
         return angle > 15 && angle < 25 && Lua("gState.door") == "0";
       }},
      {"let go, it falls back upright", [&] { Release(leverFoot.x + 29, leverFoot.y - 81); },
       [] { return std::stod(Lua("GetProperty('lever', 'angle')")) < 1 && Lua("gState.door") == "0" && !Shown("to_vault"); }},
      {"the lever pulled to its limit opens the door",
       [&] { Drag(Arc(leverFoot.x, leverFoot.y, kKnob, -90, -40)); }, Logged("The door is open")},
      {"the menu with the door open", [] { ClickOn("menu"); }, Logged("Menu shown")},
      {"its profiles", [] { ClickOn("profiles"); }, Logged("Profiles shown")},
      {"New asks a name", [] { ClickOn("new"); }, Logged("New profile shown")},
      {"Cancel makes no profile: the list comes back", [] { ClickOn("cancel"); },
       [this] { return NewlyLogged("Profiles shown") && Lua("GetNumUsers()") == "1"; }},
      {"New again", [] { ClickOn("new"); }, Logged("New profile shown")},
      {"Bob typed", [] { Type("Bob"); }, [] { return Lua("GetLabel('playername')") == "Bob"; }},
      {"Create shows Bob's own workshop: the door shut, the lever upright, and so it stays",
       [] { ClickOn("create"); },
       [&] {
         const std::string stored = TPrefsDB(false).GetPref(kPrefGameData, 1, TString()).CStr();
         return NewlyLogged("Room shown: workshop") && Lua("GetCurrentUserName() .. gState.door") == "Bob0" &&
                std::stod(Lua("GetProperty('lever', 'angle')")) < 1 && !Shown("to_vault") &&
                stored.find("door=1") == std::string::npos;
       }},
      {"back to Player", [] { ClickOn("menu"); }, Logged("Menu shown")},
      {"through the profiles", [] { ClickOn("profiles"); }, Logged("Profiles shown")},
      {"Player selected: his door open, his lever at its limit",
       [] {
         ClickOn("button0");
         ClickOn("select");
       },
       [this] {
         return NewlyLogged("Room shown: workshop") && Lua("GetCurrentUserName() .. gState.door") == "Player1" &&
                std::stod(Lua("GetProperty('lever', 'angle')")) == 35 && Shown("to_vault");
       }},
      {"the profiles from Player's workshop",
       [] { ClickOn("menu"); },
       Logged("Menu shown")},
      {"listed", [] { ClickOn("profiles"); }, Logged("Profiles shown")},
      {"Delete of Bob asks first", [] {
         ClickOn("button1");
         ClickOn("delete");
       },
       Logged("Delete question shown")},
      {"Keep keeps him", [] { ClickOn("no"); },
       [this] { return NewlyLogged("Profiles shown") && Lua("GetNumUsers()") == "2"; }},
      {"Delete of Bob once more", [] {
         ClickOn("button1");
         ClickOn("delete");
       },
       Logged("Delete question shown")},
      {"Delete deletes him; Player plays on, his room as it was",
       [] { ClickOn("yes"); },
       [this] {
         return NewlyLogged("Profiles shown") && !NewlyLogged("Room shown: workshop") &&
                Lua("GetNumUsers() .. GetCurrentUserName() .. gState.door") == "1Player1" &&
                Lua("GetLabel('note')") == "Playing: Player";
       }},
      {"Close and Continue", [] {
         ClickOn("close");
       },
       Logged("Menu shown")},
      {"back in the workshop", [] { ClickOn("continue"); }, [] { return Find("continue") == nullptr; }},
      {"through the door, the vault", [] { ClickOn("to_vault"); }, Logged("Room shown: vault")},
      {"built once for the click",
       [] {},
       [&] {
         vaultShown = LogCount("Room shown: vault");
         return ++framesInVault == 60;
       }},
      {"the key follows a quick hand, 40 pixels a move",
       [] {
         Press(127, 722);
         for (const TPoint& point : Line(TPoint(127, 722), TPoint(407, 442), 40)) MoveMouse(point.x, point.y, true);
       },
       [] { return PlaceOf("keyholder") == TPoint(407 - 40, 442 - 16); }},
      {"dropped on nothing it goes back to its slot", [] { Release(407, 442); },
       [] { return PlaceOf("keyholder") == TPoint(87, 706) && Shown("keyholder") && Lua("gState.chest") == "0"; }},
      {"the key dragged quickly from the bar onto the chest opens it; the coin flies into the bar",
       [] { Drag(Line(TPoint(127, 722), TPoint(540, 450), 40)); },
       Logged("The coin is in the bar")},
      {"well done", [] {}, Logged("Well done")},
      {"the coin rests in the bar's first slot, which the key left",
       [] {},
       [] { return Shown("coinholder") && PlaceOf("coinholder") == TPoint(95, 698) && !Shown("coin"); }},
      {"back to the menu", [] { ClickOn("tomenu"); }, Logged("Menu shown")},
      {"the options", [] { ClickOn("options"); }, Logged("Options shown")},
      {"the music slider moved to its start moves group 1",
       [&] {
         musicBefore = TSoundManager::GetInstance()->GetOwnGroupVolume(kMusicGroup);
         auto* slider = WindowCast<TSlider>(Find("musiclevelslider"));
         ASSERT_NE(slider, nullptr);
         const TRect thumb = slider->GetThumb()->GetScreenRect();
         const TRect rail = slider->GetScreenRect();
         const int y = (thumb.top + thumb.bottom) / 2;
         Drag(Line(TPoint((thumb.left + thumb.right) / 2, y), TPoint(rail.left + 1, y)));
       },
       [&] { return TSoundManager::GetInstance()->GetOwnGroupVolume(kMusicGroup) < musicBefore * 0.1f; }},
      {"OK stores the music level", [] { ClickOn("ok"); },
       [] { return TPrefsDB(false).GetPrefInt(kPrefMusicLevel, 0, -1) == 0 && Find("ok") == nullptr; }},
      {"the profiles", [] { ClickOn("profiles"); }, Logged("Profiles shown")},
      {"Delete with Player alone deletes nothing: the list comes back", [] { ClickOn("delete"); },
       [this] {
         // The list's second "Profiles shown" comes right after the first, so the log counts it as a repeat.
         return Shown("delete") && Lua("GetNumUsers() .. ' ' .. GetCurrentUserName()") == "1 Player";
       }},
      {"New asks a name", [] { ClickOn("new"); }, Logged("New profile shown")},
      {"a name in use, typed in other letters", [] { Type("player"); },
       [] { return Lua("GetLabel('playername')") == "player" && Shown("create"); }},
      {"is refused by Create", [] { ClickOn("create"); },
       [] { return Lua("GetLabel('refusal')") == "That name is taken." && Lua("GetNumUsers()") == "1"; }},
      {"emptied, the field hides Create", [] { Type(std::string(6, '\b')); },
       [] { return Lua("GetLabel('playername')").empty() && !Shown("create"); }},
      {"typing Ann sounds the typewriter",
       [&] {
         // The music is at 0 now: once the buttons' clicks have ended, the sink carries the typing alone.
         silenceBeforeTyping = DrainToSilence();
         Type("Ann");
       },
       [&] {
         if (Lua("GetLabel('playername')") != "Ann") return false;
         typingHeard = SoundHeard();
         return true;
       }},
      {"Create makes Ann and shows a fresh workshop", [] { ClickOn("create"); }, Logged("Room shown: workshop")},
      {"the new profile's game starts afresh",
       [] {},
       [] { return Lua("GetCurrentUserName()") == "Ann" && Lua("gState.door") == "0" && Lua("gState.key") == "safe"; }},
      {"the menu from the room's button", [] { ClickOn("menu"); }, Logged("Menu shown")},
      {"the profiles again", [] { ClickOn("profiles"); }, Logged("Profiles shown")},
      {"Player chosen and selected: the vault as Player left it",
       [] {
         ClickOn("button0");
         ClickOn("select");
       },
       Logged("Room shown: vault")},
      {"Player's progress is back",
       [&] { arrowBeforePause = PlaceOf("to_workshop"); },
       [&] {
         // The arrow bobs while the game runs.
         return Lua("GetCurrentUserName()") == "Player" && Lua("gState.coin") == "bar" &&
                !(PlaceOf("to_workshop") == arrowBeforePause);
       }},
      {"the menu again", [] { ClickOn("menu"); }, Logged("Menu shown")},
      {"the profiles again", [] { ClickOn("profiles"); }, Logged("Profiles shown")},
      {"Ann chosen and selected: her workshop, from the game stored in her profile",
       [] {
         ClickOn("button1");
         ClickOn("select");
       },
       [this] {
         return NewlyLogged("Room shown: workshop") && Lua("GetCurrentUserName()") == "Ann" &&
                TPrefsDB(false).GetPref(kPrefGameData, 1, TString()) ==
                    "room=workshop;door=0;safe=0;key=safe;chest=0;coin=chest";
       }},
      {"the menu from Ann's workshop", [] { ClickOn("menu"); }, Logged("Menu shown")},
      {"the profiles once more", [] { ClickOn("profiles"); }, Logged("Profiles shown")},
      {"Delete of Ann, the current player, asks first",
       [] {
         ClickOn("button1");
         ClickOn("delete");
       },
       Logged("Delete question shown")},
      {"Ann deleted: Player, the one before her, is current with his vault behind the list, which comes back "
       "with his button alone and says so",
       [] { ClickOn("yes"); },
       [this] {
         // The list may come back in the very update that shows the room.
         return NewlyLogged("Room shown: vault") && NewlyLogged("Profiles shown") &&
                Lua("GetCurrentUserName() .. ' ' .. gState.coin") == "Player bar" && Lua("GetNumUsers()") == "1" &&
                Shown("button0") && Lua("GetLabel('button0')") == "Player" && !Shown("button1") &&
                Lua("GetLabel('note')") == "Ann deleted: Player plays now.";
       }},
      {"New asks a name", [] { ClickOn("new"); }, Logged("New profile shown")},
      {"a name with backslashes typed", [] { Type("x\\y\\\\z"); },
       [] { return Lua("GetLabel('playername')") == "x\\y\\\\z"; }},
      {"Create makes it, exactly as typed", [] { ClickOn("create"); },
       [this] { return NewlyLogged("Room shown: workshop") && Lua("GetCurrentUserName()") == "x\\y\\\\z"; }},
      {"with a 16-letter name and seven more, ten profiles: the list",
       [] {
         TGuideRun::RunLua(
             "CreateNewUser('WWWWWWWWWWWWWWWW') for i = 4, 10 do CreateNewUser('P' .. i) end SetCurrentUser(1)");
         ClickOn("menu");
       },
       Logged("Menu shown")},
      {"shows every name as it is, the long one cut to fit its button", [] { ClickOn("profiles"); },
       [this] {
         return NewlyLogged("Profiles shown") && Lua("GetNumUsers()") == "10" && Shown("button9") &&
                Unquoted(Lua("GetLabel('button1')")) == "x\\y\\\\z" &&
                Lua("GetLabel('button2')").ends_with("...") && LabelFits("button2") && LabelFits("button1");
       }},
      {"an eleventh is refused, and the list says why", [] { ClickOn("new"); },
       [this] {
         // The list shown again right after it was shown is a repeat the log counts.
         return Shown("new") && !NewlyLogged("New profile shown") && Lua("GetNumUsers()") == "10" &&
                Lua("GetLabel('note')") == "Ten profiles at most: delete one first.";
       }},
      {"Player selected: his vault",
       [] {
         ClickOn("button0");
         ClickOn("select");
       },
       [this] { return NewlyLogged("Room shown: vault") && Lua("GetCurrentUserName()") == "Player"; }},
      {"the other nine deleted", [] { TGuideRun::RunLua("for i = 9, 1, -1 do DeleteUser(i) end"); },
       [] { return Lua("GetNumUsers() .. GetCurrentUserName()") == "1Player"; }},
      {"Escape pressed pauses: the pause shows",
       [] { EscapeDown(); },
       [&] {
         pausesShown = LogCount("Pause shown");
         return NewlyLogged("Pause shown") && Shown("resume");
       }},
      {"held, Escape's repeats leave it up",
       [] {
         for (int repeat = 0; repeat < 5; ++repeat) EscapeDown(true);
       },
       [&] { return ++framesPaused == 10 && Shown("resume") && LogCount("Pause shown") == pausesShown; }},
      {"let go, the pause stays and freezes Animaction",
       [] { EscapeUp(); },
       [&] {
         arrowWhilePaused.push_back(PlaceOf("to_workshop"));
         return arrowWhilePaused.size() == 30;
       }},
      {"Escape closes it", [] { Escape(); }, [] { return Find("resume") == nullptr; }},
      {"Escape shows it again", [] { Escape(); }, [] { return Shown("resume"); }},
      {"Resume closes it", [] { ClickOn("resume"); }, [] { return Find("resume") == nullptr; }},
      {"a close request asks whether to quit", [] { Post(WM_CLOSE, 0, 0); }, Logged("Quit question shown")},
      {"a second one while the question is open changes nothing",
       [] { Post(WM_CLOSE, 0, 0); },
       [&] { return ++framesAfterSecondClose > 30; }},
      {"Yes quits", [] { ClickOn("yes"); }, [] { return false; }},
  };
  Play(steps);
  EXPECT_EQ(stepsDone_, steps.size() - 1) << "the game quit before its last step, or never";
  EXPECT_EQ(game_.ExitCode(), 0);
  EXPECT_FALSE(game_.ReachedFrameLimit());
  EXPECT_NE(game_.Log().find("QuitGame: the player quit"), std::string::npos) << game_.Log();
  EXPECT_EQ(LogComplaints(game_.Log()), std::vector<std::string>());
  EXPECT_TRUE(silenceBeforeKey);
  EXPECT_TRUE(keyHeard);
  EXPECT_TRUE(silenceBeforeTyping);
  EXPECT_TRUE(typingHeard);
  EXPECT_EQ(LogCount("Quit question shown"), 1);
  EXPECT_EQ(picturelessFrames, 0);
  EXPECT_EQ(vaultShown, 1) << "one click on the door built the vault more than once";
  EXPECT_EQ(LogCount("Pause shown"), pausesShown + 1);
  EXPECT_EQ(LogCount("Profile made: Player"), 1);
  ASSERT_FALSE(arrowWhilePaused.empty());
  EXPECT_TRUE(std::all_of(arrowWhilePaused.begin(), arrowWhilePaused.end(),
                          [&](const TPoint& at) { return at == arrowWhilePaused.front(); }));

  // The second run: Player's vault and the music level kept; Ann's profile and game gone.
  std::string players, secondProfilesGame;
  float music = -1;
  const std::vector<TStep> again = {
      {"the second start shows Player's vault", [] {}, Logged("Room shown: vault")},
      {"what the first run stored",
       [&] {
         players = Lua("GetNumUsers() .. ' ' .. GetCurrentUserName() .. ' ' .. tostring(IsNameInUse('Ann'))");
         secondProfilesGame = TPrefsDB(false).GetPref(kPrefGameData, 1, TString("none")).CStr();
         music = TSoundManager::GetInstance()->GetOwnGroupVolume(kMusicGroup);
         Post(WM_CLOSE, 0, 0);
       },
       Logged("Quit question shown")},
      {"Yes quits", [] { ClickOn("yes"); }, [] { return false; }},
  };
  Play(again);
  EXPECT_EQ(game_.ExitCode(), 0);
  EXPECT_EQ(players, "1 Player false");
  EXPECT_EQ(secondProfilesGame, "none");
  EXPECT_EQ(music, 0.0f);
  EXPECT_EQ(LogCount("Profile made: Player"), 0) << "Player was made again";
}

// A button let go while the pause is up ends what the player held, as a drop on nothing does: the lever
// falls back upright and no longer follows the bare pointer, the key goes back to its slot.
TEST_F(SampleGameTest, ReleasedDuringThePauseTheHeldItemGoesBack) {
  const TPoint leverFoot(672, 510);
  constexpr int kKnob = 86;
  int framesAfter = 0;
  const auto upright = [] { return std::stod(Lua("GetProperty('lever', 'angle')")) < 1; };
  const std::vector<TStep> steps = {
      {"the workshop", [] {}, Logged("Room shown: workshop")},
      {"the safe opened", [] { Drag(Arc(168, 420, 30, -90, 30)); }, [] { return Lua("gState.safe") == "1"; }},
      {"the key in the bar", [] { Click(208, 420); }, [] { return Lua("gState.key") == "bar"; }},
      {"the lever held turned about 20 degrees",
       [&] {
         Press(leverFoot.x, leverFoot.y - kKnob);
         for (const TPoint& point : Arc(leverFoot.x, leverFoot.y, kKnob, -90, -70)) MoveMouse(point.x, point.y, true);
       },
       [] {
         const double angle = std::stod(Lua("GetProperty('lever', 'angle')"));
         return angle > 15 && angle < 25;
       }},
      {"Escape pauses", [] { Escape(); }, [] { return Shown("resume"); }},
      {"let go while paused", [&] { Release(leverFoot.x + 29, leverFoot.y - 81); }, upright},
      {"Escape resumes", [] { Escape(); }, [] { return Find("resume") == nullptr; }},
      {"the bare pointer turning on opens nothing",
       [&] {
         for (const TPoint& point : Arc(leverFoot.x, leverFoot.y, kKnob, -70, -30)) MoveMouse(point.x, point.y);
       },
       [&] { return ++framesAfter >= 30 && upright() && Lua("gState.door") == "0" && !Shown("to_vault"); }},
      {"the key dragged a little",
       [] {
         Press(127, 722);
         for (const TPoint& point : Line(TPoint(127, 722), TPoint(187, 682))) MoveMouse(point.x, point.y, true);
       },
       [] { return PlaceOf("keyholder") == TPoint(87 + 60, 706 - 40); }},
      {"Escape pauses again", [] { Escape(); }, [] { return Shown("resume"); }},
      {"let go while paused", [] { Release(187, 682); }, [] { return true; }},
      {"Escape resumes: the key is back in its slot",
       [] {
         Escape();
         MoveMouse(400, 300);
       },
       [&] {
         return Find("resume") == nullptr && PlaceOf("keyholder") == TPoint(87, 706) && Shown("keyholder");
       }},
      {"and stays there", [&] { framesAfter = 0; }, [&] { return ++framesAfter >= 30 && PlaceOf("keyholder") == TPoint(87, 706); }},
  };
  Play(steps);
  EXPECT_EQ(stepsDone_, steps.size());
}

// A release over another window, the room's Menu button, ends what the player held as one over the room
// does: the dial let go there stops turning with the pointer (the next click, at the safe's mark, opens
// nothing), and the key dragged from the bar onto the button goes back to its slot. The Menu stays shut.
TEST_F(SampleGameTest, ReleasedOverTheMenuButtonTheHeldItemIsLetGo) {
  constexpr int kDialRadius = 30;
  const TPoint dialTop(168, 420 - kDialRadius);
  // Where the pointer stands at the safe's mark (135 degrees about the dial), beyond the dial.
  const TPoint mark = Arc(168, 420, 100, 45, 45).front();
  const TPoint keySlot(87, 706);
  TPoint menu;
  double dialLetGo = -1;
  int framesAfter = 0;
  const auto dialAngle = [] { return std::stod(Lua("GetProperty('safe_dial', 'angle')")); };
  const auto menuShut = [] { return Find("continue") == nullptr; };
  const auto keyInSlot = [&] { return PlaceOf("keyholder") == keySlot && Shown("keyholder"); };
  const std::vector<TStep> steps = {
      {"the workshop", [] {}, Logged("Room shown: workshop")},
      {"the dial held and turned onto the Menu button, let go there",
       [&] {
         menu = CentreOf("menu");
         Press(dialTop.x, dialTop.y);
         for (const TPoint& point : Line(dialTop, menu, 20)) MoveMouse(point.x, point.y, true);
         Release(menu.x, menu.y);
       },
       [&] {
         dialLetGo = dialAngle();
         return ++framesAfter >= 10 && dialLetGo > 30 && menuShut();
       }},
      {"the bare pointer goes round to the safe's mark: the dial stays",
       [&] {
         framesAfter = 0;
         for (const TPoint& point : Line(menu, mark, 20)) MoveMouse(point.x, point.y);
       },
       [&] { return ++framesAfter >= 30 && std::abs(dialAngle() - dialLetGo) < 0.5; }, 300},
      {"the next click there opens nothing",
       [&] {
         framesAfter = 0;
         Click(mark.x, mark.y);
       },
       [&] { return ++framesAfter >= 30 && Lua("gState.safe") == "0" && std::abs(dialAngle() - dialLetGo) < 0.5; },
       300},
      {"the dial set upright and turned to its mark opens the safe",
       [] {
         TGuideRun::RunLua("SetAngle('safe_dial', 0)");
         Drag(Arc(168, 420, kDialRadius, -90, 30));
       },
       [] { return Lua("gState.safe") == "1"; }},
      {"the key in the bar", [] { Click(208, 420); }, [] { return Lua("gState.key") == "bar"; }},
      {"the key dragged from the bar onto the Menu button and let go there goes back to its slot",
       [&] {
         framesAfter = 0;
         Press(127, 722);
         for (const TPoint& point : Line(TPoint(127, 722), menu, 40)) MoveMouse(point.x, point.y, true);
         Release(menu.x, menu.y);
       },
       [&] { return ++framesAfter >= 10 && keyInSlot() && menuShut(); }, 300},
      {"and stays there under the bare pointer",
       [&] {
         framesAfter = 0;
         for (const TPoint& point : Line(menu, TPoint(400, 300), 40)) MoveMouse(point.x, point.y);
       },
       [&] { return ++framesAfter >= 30 && keyInSlot() && Lua("gState.key") == "bar"; }, 300},
      {"a close request", [] { Post(WM_CLOSE, 0, 0); }, Logged("Quit question shown")},
      {"Yes quits", [] { ClickOn("yes"); }, [] { return false; }},
  };
  Play(steps);
  EXPECT_EQ(stepsDone_, steps.size() - 1) << game_.Log();
  EXPECT_EQ(LogComplaints(game_.Log()), std::vector<std::string>());
  EXPECT_EQ(LogCount("Menu shown"), 0);
}

// The dial let go where the note says (its mark, as drawn, down and to the right) opens the safe; the coin
// won in the vault lands in the bar's first free slot, and the bar shows it in the workshop too. There the
// pause stands the whole room still: the sky, the gem's glow and its sparkle.
TEST_F(SampleGameTest, WonAsTheNoteSaysWithTheCoinInEveryRoomsBarAndAStillPause) {
  const TPoint leverFoot(672, 510);
  constexpr int kKnob = 86;
  constexpr int kDialRadius = 30;
  const TRect gem(880, 600, 944, 664);
  double markHeld = -1;
  std::vector<float> skyRunning, skyPaused;
  std::vector<long> gemPaused;
  const auto skyOffset = [] {
    auto* sky = WindowCast<GameItem>(Find("sky"));
    return sky != nullptr ? sky->GetShaderParams().texcoord1U : -1.0f;
  };
  // The point of the dial's rim at that angle (clockwise on the screen, 0 to the right).
  const auto rim = [](int degrees) { return Arc(168, 420, kDialRadius, degrees, degrees).front(); };
  const auto coinInFirstSlot = [] {
    return Shown("coinholder") && PlaceOf("coinholder") == TPoint(95, 698) && !Shown("keyholder");
  };
  const std::vector<TStep> steps = {
      {"the workshop", [] {}, Logged("Room shown: workshop")},
      {"the dial let go short of the mark, at 90 degrees, leaves the safe shut",
       [] { Drag(Arc(168, 420, kDialRadius, -90, 0)); },
       [] {
         const double angle = std::stod(Lua("GetProperty('safe_dial', 'angle')"));
         return angle > 85 && angle < 95 && Lua("gState.safe") == "0";
       }},
      {"turned on to 135 degrees and held, its mark points down and to the right",
       [&] {
         Press(rim(0).x, rim(0).y);
         for (const TPoint& point : Arc(168, 420, kDialRadius, 10, 40)) MoveMouse(point.x, point.y, true);
         MoveMouse(rim(45).x, rim(45).y, true);
       },
       [&] {
         markHeld = DrawnDialMark();
         return std::abs(std::stod(Lua("GetProperty('safe_dial', 'angle')")) - 135) < 3 &&
                std::abs(markHeld - 135) < 15;
       }},
      {"let go there, the safe opens", [&] { Release(rim(45).x, rim(45).y); },
       [] { return Lua("gState.safe") == "1"; }},
      {"the key taken", [] { Click(208, 420); }, [] { return Lua("gState.key") == "bar"; }},
      {"the lever pulled", [&] { Drag(Arc(leverFoot.x, leverFoot.y, kKnob, -90, -40)); }, Logged("The door is open")},
      {"the vault", [] { ClickOn("to_vault"); }, Logged("Room shown: vault")},
      {"the key on the chest: the coin flies", [] { Drag(Line(TPoint(127, 722), TPoint(540, 450), 40)); },
       Logged("Well done")},
      {"the coin rests in the first slot, which the key left", [] {}, coinInFirstSlot},
      {"the menu", [] { ClickOn("tomenu"); }, Logged("Menu shown")},
      {"Continue", [] { ClickOn("continue"); }, [] { return Find("continue") == nullptr; }},
      {"back in the workshop by the arrow, the bar still shows the coin",
       [] { ClickOn("to_workshop"); },
       [&] { return NewlyLogged("Room shown: workshop") && coinInFirstSlot(); }},
      {"the gem hovered, the sky drifting",
       [] {
         for (const TPoint& point : Line(TPoint(900, 620), TPoint(914, 634))) MoveMouse(point.x, point.y);
       },
       [&] {
         skyRunning.push_back(skyOffset());
         auto* field = WindowCast<TGameWindow>(Find("field"));
         return skyRunning.size() >= 10 && field != nullptr && field->GetEffects().size() == 1;
       }},
      {"paused", [] { Escape(); }, [] { return Shown("resume"); }},
      {"the room stands still under the pause",
       [] {},
       [&] {
         // The pause's own first frames may still change what the pointer hovers.
         skyPaused.push_back(skyOffset());
         gemPaused.push_back(PixelSum(gem));
         return skyPaused.size() == 40;
       }},
      {"a close request", [] { Post(WM_CLOSE, 0, 0); }, Logged("Quit question shown")},
      {"Yes quits", [] { ClickOn("yes"); }, [] { return false; }},
  };
  Play(steps);
  EXPECT_EQ(stepsDone_, steps.size() - 1) << game_.Log();
  EXPECT_EQ(LogComplaints(game_.Log()), std::vector<std::string>());
  ASSERT_EQ(skyPaused.size(), 40u);
  EXPECT_NE(skyRunning.front(), skyRunning.back()) << "the sky does not drift while the game runs";
  EXPECT_TRUE(std::all_of(skyPaused.begin() + 10, skyPaused.end(), [&](float u) { return u == skyPaused[10]; }));
  EXPECT_TRUE(std::all_of(gemPaused.begin() + 10, gemPaused.end(), [&](long sum) { return sum == gemPaused[10]; }));
}

// Three players on a disk that is full: each can still be chosen in the Profiles dialog and plays their own
// game from where it was; the player is told once that progress cannot be saved, and the file keeps what
// it held.
TEST_F(SampleGameTest, OnAFullDiskEveryPlayerCanBeChosenAndPlaysOn) {
  std::optional<TFullDisk> full;
  game_.BeforeStart([&full] {
    TPrefsDB prefs(true);
    prefs.SetPrefInt(kPrefFullscreen, 0, TPrefsDB::kGlobal, true);
    const char* const players[][2] = {
        {"Ann", "room=workshop;door=0"}, {"Bob", "room=vault;door=1;safe=1"}, {"Cid", "room=workshop;door=1"}};
    for (int user = 0; user < 3; ++user) {
      prefs.SetPref(kPrefName, players[user][0], user, true);
      prefs.SetPref(kPrefGameData, players[user][1], user, true);
    }
    prefs.SetPrefInt(TPrefsDB::kCurrentUserKey, 0, TPrefsDB::kGlobal, true);
    full.emplace();
  });
  int storedCurrent = -1;
  std::string storedBobsGame;
  const auto choose = [](const char* button) {
    return [button] {
      ClickOn(button);
      ClickOn("select");
    };
  };
  const std::vector<TStep> steps = {
      {"Ann's workshop", [] {}, Logged("Room shown: workshop")},
      {"the menu", [] { ClickOn("menu"); }, Logged("Menu shown")},
      {"the profiles", [] { ClickOn("profiles"); }, Logged("Profiles shown")},
      {"Bob chosen: his vault", choose("button1"),
       [this] { return NewlyLogged("Room shown: vault") && Lua("GetCurrentUserName() .. gState.safe") == "Bob1"; }},
      {"told that progress cannot be saved", [] {}, Logged("Not saved shown")},
      {"OK", [] { ClickOn("ok"); }, [] { return Find("ok") == nullptr; }},
      {"the menu again", [] { ClickOn("menu"); }, Logged("Menu shown")},
      {"the profiles again", [] { ClickOn("profiles"); },
       [this] { return NewlyLogged("Profiles shown") && Lua("GetLabel('note')") == "Playing: Bob"; }},
      {"Cid chosen: his workshop, the door open", choose("button2"),
       [this] {
         return NewlyLogged("Room shown: workshop") && Lua("GetCurrentUserName() .. gState.door") == "Cid1" &&
                Shown("to_vault");
       }},
      {"the menu from Cid's workshop", [] { ClickOn("menu"); }, Logged("Menu shown")},
      {"through the profiles", [] { ClickOn("profiles"); }, Logged("Profiles shown")},
      {"Delete of Bob asks first",
       [] {
         ClickOn("button1");
         ClickOn("delete");
       },
       Logged("Delete question shown")},
      {"the file keeps Bob, and Cid plays on",
       [] { ClickOn("yes"); },
       [this] {
         return NewlyLogged("Profiles shown") && Lua("GetNumUsers() .. GetCurrentUserName()") == "3Cid" &&
                Lua("GetLabel('note')") == "Bob could not be deleted.";
       }},
      {"Ann's workshop, the door shut", choose("button0"),
       [this] {
         return NewlyLogged("Room shown: workshop") && Lua("GetCurrentUserName() .. gState.door") == "Ann0" &&
                !Shown("to_vault");
       }},
      {"a close request",
       [&] {
         // What the file holds, read by a database of its own.
         TPrefsDB stored(false);
         storedCurrent = stored.GetCurrentUser();
         storedBobsGame = stored.GetPref(kPrefGameData, 1, TString()).CStr();
         Post(WM_CLOSE, 0, 0);
       },
       Logged("Quit question shown")},
      {"Yes quits", [] { ClickOn("yes"); }, [] { return false; }},
  };
  Play(steps);
  EXPECT_EQ(stepsDone_, steps.size() - 1) << game_.Log();
  EXPECT_EQ(LogCount("Not saved shown"), 1) << game_.Log();
  EXPECT_GT(full->RefusedWrites(), 0);
  EXPECT_EQ(storedCurrent, 0);
  EXPECT_EQ(storedBobsGame, "room=vault;door=1;safe=1");
}

// The disk fills while Ann plays: the progress she makes is not saved, and she is told so once. A new
// profile the disk cannot take is not made: the Profiles dialog says so, as it says of a profile that could
// not be deleted, and Ann plays on in her room as she left it (no fresh workshop, her progress of the run
// kept).
TEST_F(SampleGameTest, AProfileTheFullDiskCannotTakeIsNotMadeAndThePlayerPlaysOn) {
  std::optional<TDiskRoom> disk;
  game_.BeforeStart([&disk] {
    TPrefsDB prefs(true);
    prefs.SetPrefInt(kPrefFullscreen, 0, TPrefsDB::kGlobal, true);
    const char* const players[][2] = {{"Ann", "room=workshop;door=0"}, {"Bob", "room=vault;door=1;safe=1"}};
    for (int user = 0; user < 2; ++user) {
      prefs.SetPref(kPrefName, players[user][0], user, true);
      prefs.SetPref(kPrefGameData, players[user][1], user, true);
    }
    prefs.SetPrefInt(TPrefsDB::kCurrentUserKey, 0, TPrefsDB::kGlobal, true);
    disk.emplace();
  });
  std::string stored;
  const std::vector<TStep> steps = {
      {"Ann's workshop", [] {}, Logged("Room shown: workshop")},
      {"the disk full, the safe opened: the player is told it is not saved",
       [&] {
         disk->SetRoom(0);
         Drag(Arc(168, 420, 30, -90, 30));
       },
       [this] { return Lua("gState.safe") == "1" && LogCount("Not saved shown") == 1; }},
      {"OK", [] { ClickOn("ok"); }, [] { return Find("ok") == nullptr; }},
      {"the menu", [] { ClickOn("menu"); }, Logged("Menu shown")},
      {"the profiles", [] { ClickOn("profiles"); }, Logged("Profiles shown")},
      {"New", [] { ClickOn("new"); }, Logged("New profile shown")},
      {"Carol", [] { Type("Carol"); }, [] { return Shown("create"); }},
      {"Create: Carol is not made, and the list says so", [] { ClickOn("create"); },
       [this] {
         return NewlyLogged("Profiles shown") && Lua("GetLabel('note')") == "Carol could not be made." &&
                Lua("GetNumUsers() .. GetCurrentUserName()") == "2Ann";
       }},
      {"Close: Ann's workshop as she left it, the safe open", [] { ClickOn("close"); },
       [] {
         return Find("close") == nullptr && Lua("gState.room .. gState.safe .. GetCurrentUserName()") == "workshop1Ann";
       }},
      {"a close request",
       [&] {
         TPrefsDB file(false);
         stored = ProfilesStored(file);
         Post(WM_CLOSE, 0, 0);
       },
       Logged("Quit question shown")},
      {"Yes quits", [] { ClickOn("yes"); }, [] { return false; }},
  };
  Play(steps);
  EXPECT_EQ(stepsDone_, steps.size() - 1) << game_.Log();
  EXPECT_EQ(LogCount("Room shown: workshop"), 1) << "a fresh workshop was shown";
  EXPECT_EQ(LogCount("Not saved shown"), 1) << game_.Log();
  EXPECT_EQ(LogCount("Profile not made: Carol"), 1) << game_.Log();
  EXPECT_EQ(stored, "2: Ann[room=workshop;door=0] Bob[room=vault;door=1;safe=1]; playing 0");
  EXPECT_GT(disk->RefusedWrites(), 0);
}

// A new profile's name is trimmed before it is checked: blank, it is refused as empty; padded, as the
// name it pads. A key the field refuses says why beneath it.
TEST_F(SampleGameTest, ProfileNamesAreTrimmedAndRefusedKeysSayWhy) {
  const auto refusal = [] { return Lua("GetLabel('refusal')"); };
  // More Backspaces than the field holds characters.
  const std::string erase(20, '\b');
  std::vector<TStep> steps = {
      {"the workshop", [] {}, Logged("Room shown: workshop")},
      {"the menu", [] { ClickOn("menu"); }, Logged("Menu shown")},
      {"the profiles", [] { ClickOn("profiles"); }, Logged("Profiles shown")},
      {"New", [] { ClickOn("new"); }, Logged("New profile shown")},
  };
  struct TName {
    const char* typed;
    const char* refusal;
  } const refused[] = {{"   ", "A name, please."}, {" player  ", "That name is taken."}};
  for (const TName& name : refused) {
    steps.push_back({name.typed, [=] { Type(erase + name.typed); },
                     [] { return Shown("create"); }});
    steps.push_back({"refused by Create", [] { ClickOn("create"); },
                     [=] { return refusal() == name.refusal && Lua("GetNumUsers()") == "1"; }});
  }
  const std::vector<TStep> rest = {
      {"seventeen letters: the last is refused, and the field says why", [=] { Type(erase + "ABCDEFGHIJKLMNOPQ"); },
       [=] { return Lua("GetLabel('playername')") == "ABCDEFGHIJKLMNOP" && refusal() == "16 letters at most."; }},
      {"a letter the font lacks",
       [=] {
         Type(erase + "Ann");
         Post(WM_CHAR, 0x4E2D, MakeKeyLParam({}));
       },
       [=] { return Lua("GetLabel('playername')") == "Ann" && refusal() == "The game has no such letter."; }},
      {"the next letter clears the hint", [] { Type("  "); },
       [=] { return Lua("GetLabel('playername')") == "Ann  " && refusal().empty(); }},
      {"Create makes Ann, trimmed, and shows her workshop", [] { ClickOn("create"); },
       [this] {
         return NewlyLogged("Room shown: workshop") && Lua("GetCurrentUserName()") == "Ann" &&
                Lua("GetNumUsers()") == "2";
       }},
      {"a close request", [] { Post(WM_CLOSE, 0, 0); }, Logged("Quit question shown")},
      {"Yes quits", [] { ClickOn("yes"); }, [] { return false; }},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  Play(steps);
  EXPECT_EQ(stepsDone_, steps.size() - 1) << game_.Log();
  EXPECT_EQ(LogComplaints(game_.Log()), std::vector<std::string>());
}

// The game brought to the vault with the key in the bar, the chest shut; then the key dropped on the chest
// sets the coin flying.
class SampleGameFlightTest : public SampleGameTest {
 protected:
  std::vector<TStep> ToTheFlight() {
    const TPoint leverFoot(672, 510);
    constexpr int kKnob = 86;
    return {
        {"the workshop", [] {}, Logged("Room shown: workshop")},
        {"the safe opened", [] { Drag(Arc(168, 420, 30, -90, 30)); }, [] { return Lua("gState.safe") == "1"; }},
        {"the key in the bar", [] { Click(208, 420); }, [] { return Lua("gState.key") == "bar"; }},
        {"the lever pulled", [=] { Drag(Arc(leverFoot.x, leverFoot.y, kKnob, -90, -40)); },
         Logged("The door is open")},
        {"the vault", [] { ClickOn("to_vault"); }, Logged("Room shown: vault")},
        {"the key on the chest: the coin flies", [] { Drag(Line(TPoint(127, 722), TPoint(540, 450), 40)); },
         Logged("The coin flies")},
    };
  }
  // Whether the coin is still on its way: not yet in the bar.
  static bool Flying() { return Lua("gState.coin") == "chest"; }
};

// One dialog at a time: the pause stands the coin's flight still, and "Well done!" waits while the Menu
// opened during the flight is up, however long after the coin landed; Continue, pressed once, closes the
// Menu, and only then does "Well done!" open. Its Menu button, and that Menu's Quit, work as ever.
TEST_F(SampleGameFlightTest, TheWinWaitsForTheMenuOpenedDuringTheFlight) {
  TPoint coinPaused;
  bool stillUnderPause = true, flyingUnderMenu = false, menuAloneOnTop = true;
  int framesPaused = 0, framesLanded = 0;
  std::vector<TStep> steps = ToTheFlight();
  const std::vector<TStep> rest = {
      {"Escape pauses the flight", [] { Escape(); },
       [&] {
         coinPaused = PlaceOf("coin");
         return Shown("resume") && Flying();
       }},
      {"which stands still under the pause",
       [] {},
       [&] {
         stillUnderPause = stillUnderPause && PlaceOf("coin") == coinPaused && Flying() && !NewlyLogged("Well done");
         return ++framesPaused == 60;
       }},
      {"Resume", [] { ClickOn("resume"); }, [] { return Find("resume") == nullptr; }},
      {"the Menu opened while the coin flies",
       [] { ClickOn("menu"); },
       [&] {
         flyingUnderMenu = Flying();
         return NewlyLogged("Menu shown");
       }},
      {"the coin lands under the Menu", [] {}, Logged("The coin is in the bar")},
      {"and the Menu stays the only dialog",
       [] {},
       [&] {
         menuAloneOnTop = menuAloneOnTop && Shown("continue") && Find("tomenu") == nullptr && !NewlyLogged("Well done");
         return ++framesLanded == 60;
       }},
      {"Continue, once, closes the Menu; then Well done opens", [] { ClickOn("continue"); },
       [this] { return NewlyLogged("Well done") && Find("continue") == nullptr && Shown("tomenu"); }},
      {"its Menu button opens the Menu", [] { ClickOn("tomenu"); },
       [this] { return NewlyLogged("Menu shown") && Find("tomenu") == nullptr; }},
      {"whose Quit asks", [] { ClickOn("quit"); }, Logged("Quit question shown")},
      {"Yes quits", [] { ClickOn("yes"); }, [] { return false; }},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  Play(steps);
  EXPECT_EQ(stepsDone_, steps.size() - 1) << game_.Log();
  EXPECT_TRUE(stillUnderPause);
  EXPECT_TRUE(flyingUnderMenu) << "the coin had landed before the Menu opened: nothing was tried";
  EXPECT_TRUE(menuAloneOnTop) << "Well done opened over the Menu";
  EXPECT_EQ(LogCount("Well done"), 1);
  EXPECT_NE(game_.Log().find("QuitGame: the player quit"), std::string::npos);
  EXPECT_EQ(LogComplaints(game_.Log()), std::vector<std::string>());
}

// A hold that the pause ends, whether Escape or a loss of focus opens it, acts on nothing, and neither
// does the release that comes while the pause is up: the dial held at the safe's mark stays there and
// opens nothing; the key held over the chest goes back to its slot and the chest stays shut. A drop on
// the chest then still opens it.
TEST_F(SampleGameFlightTest, AHoldThePauseEndsActsOnNothing) {
  struct TEnder {
    std::string what;
    std::function<void()> end;
    std::function<void()> resume;
  };
  const TEnder enders[] = {
      {"Escape", [] { Escape(); }, [] { Escape(); }},
      {"a loss of focus", [] { Post(WM_ACTIVATE, WA_INACTIVE, 0); },
       [] {
         Post(WM_ACTIVATE, WA_ACTIVE, 0);
         Escape();
       }},
  };
  constexpr int kDialRadius = 30;
  const auto rim = [](int degrees) { return Arc(168, 420, kDialRadius, degrees, degrees).front(); };
  const auto dialAtMark = [] { return std::abs(std::stod(Lua("GetProperty('safe_dial', 'angle')")) - 135) < 3; };
  const TPoint keyGrip(127, 722);
  const TPoint overChest(540, 450);
  const auto keyInSlot = [] { return PlaceOf("keyholder") == TPoint(87, 706) && Shown("keyholder"); };
  const auto paused = [] { return Shown("resume"); };
  const auto resumed = [] { return Find("resume") == nullptr; };
  int frames = 0;
  // Done once `count` frames have passed since the step began and `test` holds.
  const auto after = [&frames](int count, std::function<bool()> test) {
    return [&frames, count, test] { return ++frames >= count && test(); };
  };
  // The steps' names, kept for as long as the steps are.
  std::deque<std::string> names;
  std::vector<TStep> steps;
  const auto add = [&](const TEnder& ender, std::vector<TStep> part) {
    for (TStep& step : part) {
      names.push_back(std::string(step.what) + " (" + ender.what + ")");
      step.what = names.back().c_str();
      steps.push_back(step);
    }
  };
  steps.push_back({"the workshop", [] {}, Logged("Room shown: workshop")});
  for (const TEnder& ender : enders) {
    add(ender, {{"the dial held at its mark",
                 [=] {
                   TGuideRun::RunLua("SetAngle('safe_dial', 0)");
                   Press(rim(-90).x, rim(-90).y);
                   for (const TPoint& point : Arc(168, 420, kDialRadius, -80, 40)) MoveMouse(point.x, point.y, true);
                   MoveMouse(rim(45).x, rim(45).y, true);
                 },
                 dialAtMark},
                {"the pause opens", ender.end, paused},
                {"let go at the mark while paused",
                 [&frames, rim] {
                   frames = 0;
                   Release(rim(45).x, rim(45).y);
                 },
                 after(10, [] { return Lua("gState.safe") == "0"; })},
                {"resumed: the dial stays at its mark, the safe shut",
                 [&frames, resume = ender.resume] {
                   frames = 0;
                   resume();
                 },
                 after(30, [=] { return resumed() && dialAtMark() && Lua("gState.safe") == "0"; })}});
  }
  steps.push_back({"the safe opened", [] {
                     TGuideRun::RunLua("SetAngle('safe_dial', 0)");
                     Drag(Arc(168, 420, kDialRadius, -90, 30));
                   },
                   [] { return Lua("gState.safe") == "1"; }});
  const std::vector<TStep> toTheVault = ToTheFlight();
  // The key taken, the lever pulled, the vault.
  steps.insert(steps.end(), toTheVault.begin() + 2, toTheVault.end() - 1);
  for (const TEnder& ender : enders) {
    add(ender, {{"the key held over the chest",
                 [=] {
                   Press(keyGrip.x, keyGrip.y);
                   for (const TPoint& point : Line(keyGrip, overChest, 40)) MoveMouse(point.x, point.y, true);
                 },
                 [=] { return PlaceOf("keyholder") == TPoint(overChest.x - 40, overChest.y - 16); }},
                {"the pause opens: the key is back in its slot", ender.end,
                 [=] { return paused() && keyInSlot(); }},
                {"let go over the chest while paused",
                 [&frames, overChest] {
                   frames = 0;
                   Release(overChest.x, overChest.y);
                 },
                 after(10, [] { return Lua("gState.chest") == "0"; })},
                {"resumed: the chest shut, the key in its slot",
                 [&frames, resume = ender.resume] {
                   frames = 0;
                   resume();
                 },
                 after(30, [=] { return resumed() && keyInSlot() && Lua("gState.chest .. gState.key") == "0bar"; })}});
  }
  steps.push_back(toTheVault.back());
  Play(steps);
  EXPECT_EQ(stepsDone_, steps.size()) << game_.Log();
  EXPECT_EQ(LogCount("The safe is open"), 1);
  EXPECT_EQ(LogCount("The chest opens"), 1);
  EXPECT_EQ(LogComplaints(game_.Log()), std::vector<std::string>());
}

// Leaving during the flight, the room or the game. Another profile chosen from the Menu while the coin
// flies gets nothing of the flight, and the player it belonged to finds their coin flying again in their
// vault; the Menu's Quit chosen during that flight quits, the coin landing under the question without a
// "Well done!".
TEST_F(SampleGameFlightTest, AProfileChangeOrAQuitDuringTheFlight) {
  bool flyingAtSelect = false, nothingOverQuestion = true;
  int framesInBobsWorkshop = 0, framesLanded = 0;
  std::vector<TStep> steps = ToTheFlight();
  steps.insert(steps.begin() + 1, {"Bob's profile made beside Player's, who plays on",
                                    [] { TGuideRun::RunLua("CreateNewUser('Bob') SetCurrentUser(0)"); },
                                    [] { return Lua("GetNumUsers() .. GetCurrentUserName()") == "2Player"; }});
  const std::vector<TStep> rest = {
      {"the Menu", [] { ClickOn("menu"); }, Logged("Menu shown")},
      {"its profiles", [] { ClickOn("profiles"); }, Logged("Profiles shown")},
      {"Bob selected: his workshop",
       [&] {
         flyingAtSelect = Flying();
         ClickOn("button1");
         ClickOn("select");
       },
       Logged("Room shown: workshop")},
      {"Bob's game stays fresh past the flight's end, his bar empty and no Well done",
       [] {},
       [&] {
         const bool fresh = Lua("GetCurrentUserName() .. ' ' .. gState.coin") == "Bob chest" &&
                            std::string(TPrefsDB(false).GetPref(kPrefGameData, 1, TString()).CStr()).find("coin=bar") ==
                                std::string::npos &&
                            !Shown("coinholder") && !NewlyLogged("Well done") && !NewlyLogged("The coin is in the bar");
         if (!fresh) ADD_FAILURE() << "Bob's game took the flight's end";
         return !fresh || ++framesInBobsWorkshop == 120;
       }},
      {"back to Player", [] { ClickOn("menu"); }, Logged("Menu shown")},
      {"through the profiles", [] { ClickOn("profiles"); }, Logged("Profiles shown")},
      {"Player selected: his vault, his coin flying again",
       [] {
         ClickOn("button0");
         ClickOn("select");
       },
       [this] { return NewlyLogged("Room shown: vault") && NewlyLogged("The coin flies"); }},
      {"the Menu during the flight", [] { ClickOn("menu"); }, Logged("Menu shown")},
      {"its Quit asks", [] { ClickOn("quit"); }, Logged("Quit question shown")},
      {"the coin lands under the question", [] {},
       [this] { return NewlyLogged("The coin is in the bar") && Lua("gState.coin") == "bar"; }},
      {"which stays the only dialog",
       [] {},
       [&] {
         nothingOverQuestion =
             nothingOverQuestion && Shown("yes") && Find("tomenu") == nullptr && !NewlyLogged("Well done");
         return ++framesLanded == 60;
       }},
      {"Yes quits", [] { ClickOn("yes"); }, [] { return false; }},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  Play(steps);
  EXPECT_EQ(stepsDone_, steps.size() - 1) << game_.Log();
  EXPECT_TRUE(flyingAtSelect) << "the coin had landed before Bob was chosen: nothing was tried";
  EXPECT_TRUE(nothingOverQuestion) << "Well done opened over the quit question";
  EXPECT_EQ(LogCount("Well done"), 0);
  EXPECT_EQ(game_.ExitCode(), 0);
  EXPECT_NE(game_.Log().find("QuitGame: the player quit"), std::string::npos);
  EXPECT_EQ(LogComplaints(game_.Log()), std::vector<std::string>());
}

}  // namespace
}  // namespace TS50
