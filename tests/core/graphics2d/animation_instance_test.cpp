// The key-frame player on a clock the test sets: frames and delays, the 200 ms cap, pauses, jumps,
// switches, the end of play, zero-time cycles, and Lua key frames run in a window script.
#include <gtest/gtest.h>

#include <memory>

#include "core/graphics2d/animation_instance.h"
#include "core/graphics2d/key_frame_lua.h"
#include "core/window/window_script.h"
#include "tests/core/graphics2d/animation_fixture.h"

namespace TS50 {
namespace {

TWindowScript* gScript = nullptr;

class AnimationInstanceTest : public TAnimationFixture {
 protected:
  void SetUp() override {
    TAnimationFixture::SetUp();
    script_ = std::make_unique<TWindowScript>();
    gScript = script_.get();
    SetKeyFrameScriptSource([]() -> TScript* { return gScript; });
  }
  void TearDown() override {
    instance_.reset();
    SetKeyFrameScriptSource(nullptr);
    gScript = nullptr;
    script_.reset();
    TAnimationFixture::TearDown();
  }

  // Plays a timeline of anim/test.xml (count frames) on the fake clock.
  void Play(int count, const std::vector<TAnimXmlTimeline>& timelines, const std::string& timeline = "main") {
    UseAnimation("test", count, timelines);
    std::shared_ptr<TKeyFramedAnimation> played = Timeline("test", timeline);
    ASSERT_NE(played, nullptr);
    instance_ = T2dAnimationInstance::Create(played, clock_);
  }

  // The frame shown after the clock reached ms (relative to the start at 1000).
  int FrameAt(int ms) {
    clock_->now = 1000 + ms;
    instance_->Update();
    return instance_->GetFrame();
  }

  std::string LuaText(const char* expression) {
    lua_State* L = script_->GetLuaState();
    luaL_dostring(L, (std::string("return tostring(") + expression + ")").c_str());
    const std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return text;
  }

  std::unique_ptr<TWindowScript> script_;
  std::shared_ptr<T2dAnimationInstance> instance_;
};

TAnimXmlTimeline TimelineXml(const std::string& name, int frameTime, std::vector<TXmlAttributes> keyFrames) {
  return {{{"name", name}, {"frametime", std::to_string(frameTime)}}, std::move(keyFrames)};
}

TEST_F(AnimationInstanceTest, FramesOfTheDefaultTimeShowInTurnThenPlayEnds) {
  Play(3, {TimelineXml("main", 50, {{{"frame", "1"}}, {{"frame", "2"}}, {{"frame", "3"}}})});
  EXPECT_FLOAT_EQ(instance_->GetAnimation()->GetDuration(), 0.15f);
  EXPECT_EQ(FrameAt(0), 0);
  EXPECT_EQ(FrameAt(49), 0);
  EXPECT_EQ(FrameAt(50), 1);
  EXPECT_EQ(FrameAt(149), 2);
  EXPECT_TRUE(instance_->IsPlaying());
  EXPECT_EQ(FrameAt(150), 2);
  EXPECT_FALSE(instance_->IsPlaying());
  EXPECT_EQ(FrameAt(5000), 2);
  // Play time never passes the duration.
  EXPECT_FLOAT_EQ(instance_->GetPlayTime(), 0.15f);
  clock_->now = 0;
  EXPECT_FLOAT_EQ(instance_->GetPlayTime(), 0.0f);
}

TEST_F(AnimationInstanceTest, AStallPlaysAtMost200Milliseconds) {
  Play(5, {TimelineXml("main", 100, {{{"frame", "1"}}, {{"frame", "2"}}, {{"frame", "3"}}, {{"frame", "4"}},
                                  {{"frame", "5"}}})});
  EXPECT_EQ(FrameAt(0), 0);
  EXPECT_EQ(FrameAt(1000), 2);
  EXPECT_EQ(FrameAt(1099), 2);
  EXPECT_EQ(FrameAt(1100), 3);
}

TEST_F(AnimationInstanceTest, APauseKeyFrameHoldsUntilResumedThenTheNextGetsItsFullTime) {
  Play(3, {TimelineXml("main", 50,
                    {{{"frame", "1"}}, {{"frame", "2"}, {"time", "pause"}}, {{"frame", "3"}, {"time", "30"}},
                     {{"time", "20"}}})});
  EXPECT_EQ(FrameAt(0), 0);
  EXPECT_EQ(FrameAt(50), 1);
  EXPECT_TRUE(instance_->IsPaused());
  EXPECT_EQ(FrameAt(400), 1);
  instance_->Pause(false);
  EXPECT_EQ(instance_->GetFrame(), 2);
  EXPECT_EQ(FrameAt(429), 2);
  // The delay key frame keeps the frame and ends play after its 20 ms.
  EXPECT_EQ(FrameAt(449), 2);
  EXPECT_TRUE(instance_->IsPlaying());
  EXPECT_EQ(FrameAt(450), 2);
  EXPECT_FALSE(instance_->IsPlaying());
}

TEST_F(AnimationInstanceTest, JumpsGoToNamedKeyFramesAndUnknownNamesRestart) {
  Play(3, {TimelineXml("main", 10, {{{"frame", "1"}, {"name", "start"}}, {{"frame", "2"}, {"name", "loop"}},
                                 {{"jumpto", "loop"}}}),
           TimelineXml("lost", 10, {{{"frame", "3"}}, {{"frame", "2"}}, {{"jumpto", "nowhere"}}})});
  // Resolved once, when the file was read.
  EXPECT_TRUE(log_.Mentions("Frame name not found: nowhere"));
  EXPECT_EQ(texture_->GetAnimation("main")->GetKeyFrames().At(2).argument, "1;loop");
  EXPECT_EQ(FrameAt(0), 0);
  for (int t = 10; t < 100; t += 10) EXPECT_EQ(FrameAt(t), 1) << t;
  EXPECT_TRUE(instance_->IsPlaying());

  instance_ = T2dAnimationInstance::Create(texture_->GetAnimation("lost"), clock_);
  clock_->now = 1000;
  instance_->Update();
  EXPECT_EQ(FrameAt(100), 2);
  EXPECT_EQ(FrameAt(110), 1);
  EXPECT_EQ(FrameAt(120), 2);
}

TEST_F(AnimationInstanceTest, SwitchesStartTheTargetTimelineAndAMissingTargetGoesOn) {
  Play(3, {TimelineXml("main", 10, {{{"frame", "1"}}, {{"switchtotimeline", "missing"}}, {{"frame", "2"}},
                                 {{"switchtotimeline", "other"}}}),
           TimelineXml("other", 10, {{{"frame", "3"}}})});
  EXPECT_EQ(FrameAt(0), 0);
  EXPECT_EQ(FrameAt(10), 1);
  EXPECT_TRUE(log_.Mentions("Animation switch-to command has invalid target animation missing"));
  EXPECT_EQ(FrameAt(20), 2);
  EXPECT_EQ(instance_->GetAnimation()->GetName(), TString("other"));
  EXPECT_EQ(FrameAt(30), 2);
  EXPECT_FALSE(instance_->IsPlaying());
}

TEST_F(AnimationInstanceTest, TimelinesEndingWithoutTimeStopPlaying) {
  // A comment, a Lua key frame with no wait, and a Lua jump past the end, each as the last key frame.
  const std::vector<TXmlAttributes> endings[] = {
      {{{"comment", "the end"}}}, {{{"lua", "local x = 1"}}}, {{{"lua", "GotoFrame(99)"}}}};
  for (const auto& ending : endings) {
    std::vector<TXmlAttributes> keyFrames = {{{"frame", "1"}}};
    keyFrames.insert(keyFrames.end(), ending.begin(), ending.end());
    Play(1, {TimelineXml("main", 10, keyFrames)});
    FrameAt(0);
    FrameAt(10);
    EXPECT_FALSE(instance_->IsPlaying()) << ending[0][0].second;
    EXPECT_EQ(instance_->GetCurrentKeyFrameIndex(), 1);
    EXPECT_FALSE(instance_->IsPaused());
  }
}

TEST_F(AnimationInstanceTest, AZeroTimeCycleEndsPlayAndIsLogged) {
  Play(1, {TimelineXml("spin", 10, {{{"frame", "1"}}, {{"name", "a"}, {"jumpto", "b"}},
                                 {{"name", "b"}, {"jumpto", "a"}}})},
       "spin");
  FrameAt(0);
  FrameAt(10);
  EXPECT_FALSE(instance_->IsPlaying());
  EXPECT_TRUE(log_.Mentions("Timeline spin runs key frames without end"));
}

TEST_F(AnimationInstanceTest, TimelinesSwitchingToEachOtherAtOnceEndPlayAndAreLogged) {
  const std::vector<std::vector<TAnimXmlTimeline>> cycles = {
      {TimelineXml("ping", 10, {{{"switchtotimeline", "pong"}}}),
       TimelineXml("pong", 10, {{{"switchtotimeline", "ping"}}})},
      {TimelineXml("ping", 10, {{{"switchtotimeline", "ping"}}})},
  };
  for (const auto& cycle : cycles) {
    Play(1, cycle, "ping");
    FrameAt(0);
    EXPECT_FALSE(instance_->IsPlaying()) << cycle.size();
    EXPECT_TRUE(log_.Mentions("runs key frames without end")) << cycle.size();
  }
}

TEST_F(AnimationInstanceTest, LuaDelayAndTextureFrameHoldTheKeyFrameThenGoOn) {
  Play(4, {TimelineXml("main", 50, {{{"frame", "1"}}, {{"lua", "thisAnim.delay = 500"}}, {{"frame", "2"}},
                                 {{"lua", "thisAnim.textureframe = 3"}}, {{"frame", "1"}}})});
  EXPECT_EQ(FrameAt(0), 0);
  EXPECT_EQ(FrameAt(50), 0);
  EXPECT_EQ(FrameAt(250), 0);
  EXPECT_EQ(FrameAt(450), 0);
  EXPECT_EQ(FrameAt(549), 0);
  EXPECT_EQ(FrameAt(550), 1);
  // The texture frame shows for the default frame time.
  EXPECT_EQ(FrameAt(600), 3);
  EXPECT_EQ(FrameAt(649), 3);
  EXPECT_EQ(FrameAt(650), 0);
  // Each command acts once: the fields are gone from the instance's entry.
  EXPECT_EQ(LuaText("thisAnim.delay"), "nil");
  EXPECT_EQ(LuaText("thisAnim.textureframe"), "nil");
}

// The fields of the commands are cleared without running a metamethod of the globals, which no error of
// native code's would catch: a key frame whose table takes thisAnim away as its fields are read, and leaves
// globals that raise an error for every missing name, still holds its delay, and play goes on.
TEST_F(AnimationInstanceTest, ClearingTheCommandsRunsNoMetamethodOfTheGlobals) {
  const std::string takeAway =
      "thisAnim.delay = 500 "
      "setmetatable(thisAnim, {__index = function() "
      "  rawset(_G, 'thisAnim', nil) "
      "  setmetatable(_G, {__index = function(_, name) error('no global ' .. name) end}) "
      "end})";
  Play(2, {TimelineXml("main", 50, {{{"frame", "1"}}, {{"lua", takeAway}}, {{"frame", "2"}}})});
  EXPECT_EQ(FrameAt(0), 0);
  EXPECT_EQ(FrameAt(200), 0);
  EXPECT_EQ(FrameAt(400), 0);
  EXPECT_EQ(FrameAt(549), 0);
  EXPECT_EQ(FrameAt(550), 1);
}

TEST_F(AnimationInstanceTest, GosubPlaysAnotherTimelineAndReturnsubComesBack) {
  Play(4, {TimelineXml("main", 10, {{{"frame", "1"}}, {{"lua", "Gosub('sub', 2)"}}, {{"frame", "4"}}}),
           TimelineXml("sub", 10, {{{"frame", "2"}}, {{"frame", "2"}}, {{"frame", "3"}}, {{"lua", "Returnsub()"}}})});
  EXPECT_EQ(FrameAt(0), 0);
  // The Lua key frame switches and jumps to key frame 2 of "sub".
  EXPECT_EQ(FrameAt(10), 2) << log_.Contents();
  EXPECT_EQ(instance_->GetAnimation()->GetName(), TString("sub"));
  // Returnsub goes back to the key frame after the Gosub.
  EXPECT_EQ(FrameAt(20), 3);
  EXPECT_EQ(instance_->GetAnimation()->GetName(), TString("main"));
  EXPECT_EQ(FrameAt(30), 3);
  EXPECT_FALSE(instance_->IsPlaying());
  EXPECT_EQ(LuaText("#thisAnim.stack"), "0");
}

TEST_F(AnimationInstanceTest, EachInstanceKeepsItsOwnLuaEntryUntilItDies) {
  Play(2, {TimelineXml("main", 10, {{{"lua", "thisAnim.mine = thisAnim.current.a"}}, {{"frame", "2"}}})});
  auto second = T2dAnimationInstance::Create(instance_->GetAnimation(), clock_);
  FrameAt(0);
  second->Update();
  const std::string firstKey = instance_->GetLuaKey().CStr();
  const std::string secondKey = second->GetLuaKey().CStr();
  EXPECT_NE(firstKey, secondKey);
  EXPECT_EQ(LuaText(("gAnimData['" + firstKey + "'].mine").c_str()), "anim/test.xml<main>");
  EXPECT_EQ(LuaText(("gAnimData['" + secondKey + "'].mine").c_str()), "anim/test.xml<main>");
  EXPECT_EQ(LuaText(("gAnimData['" + firstKey + "'].defaultframetime").c_str()), "-2");
  second.reset();
  EXPECT_EQ(LuaText(("gAnimData['" + secondKey + "']").c_str()), "nil");
  EXPECT_NE(LuaText(("gAnimData['" + firstKey + "']").c_str()), "nil");
}

TEST_F(AnimationInstanceTest, NamesWithQuotesReachLuaAsText) {
  // The owner's name is data: a quote or backslash in it must neither break the chunk nor run.
  const std::string name = "q'uote";
  UseAnimation(name, 1, {TimelineXml("it's\\", 10, {{{"lua", "gSeen = thisAnim.current.a"}}, {{"frame", "1"}}})});
  std::shared_ptr<TKeyFramedAnimation> played = Timeline(name, "it's\\");
  ASSERT_NE(played, nullptr);
  instance_ = T2dAnimationInstance::Create(played, clock_);
  FrameAt(0);
  EXPECT_EQ(LuaText("gSeen"), "anim/" + name + ".xml<it's\\>");
}

TEST_F(AnimationInstanceTest, SeekingElsewhereThanTheStartRewindsAndSaysSo) {
  Play(2, {TimelineXml("main", 10, {{{"frame", "1"}}, {{"frame", "2"}}})});
  FrameAt(0);
  FrameAt(15);
  instance_->Seek(0.0f);
  EXPECT_FALSE(log_.Mentions("rewinding"));
  instance_->Seek(1.0f);
  EXPECT_TRUE(log_.Mentions("doesn't support arbitrary time offsets within a keyframed animation; rewinding."));
  EXPECT_EQ(instance_->GetCurrentKeyFrameIndex(), 0);
  EXPECT_TRUE(instance_->IsPlaying());
}

}  // namespace
}  // namespace TS50
