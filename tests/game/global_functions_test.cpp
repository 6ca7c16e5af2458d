// The game's global script functions called from Lua: sounds and group volumes with voices on the manual
// sink, the item, animation, window and text functions, layouts, animation-node files, assets and images.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/sound/ogg_data_source.h"
#include "core/sound/sound.h"
#include "core/sound/sound_data_source.h"
#include "core/sound/sound_instance.h"
#include "core/sound/sound_instance_data.h"
#include "core/sound/sound_manager.h"
#include "core/graphics2d/text_graphic.h"
#include "core/window/text.h"
#include "sys/audio/null/manual_sink.h"
#include "sys/audio/sound_device.h"
#include "tests/game/item_scene_fixture.h"
#include "tests/support/ogg_writer.h"

namespace TS50 {
namespace {

// Runs Lua snippets against the game's bound functions and checks the answer text, the native
// objects behind them and the log. SetUp puts a sound manager on a sink that moves only when a
// test advances it, and supplies small generated files, so playback does not depend on real time.
// Scripts address voices by position from 1, while the tests look at the same voices in
// gPlayingSounds from 0. GlobalItemFunctionsTest adds two items and a text window to this scene.
// TearDown has to undo the registrations made in SetUp, since they are not held by the fixture
// object.
class GlobalFunctionsTest : public ItemSceneTest {
 protected:
  void SetUp() override {
    ItemSceneTest::SetUp();
    // The Ogg source and the asset kinds are registered before any script runs, because PlaySound
    // has to turn a file name into a sound asset and then decode it.
    RegisterOggDataSource();
    TSound::RegisterAssetKinds();
    sound_ = std::make_unique<TSoundManager>(sink_);
    // Besides the good tone there are two WAV files, one under its own extension and one named
    // .ogg, so that a wrong name and wrong content can be tried apart. The picture has one
    // half-transparent pixel, so a copy that lost its alpha would differ.
    UseFiles({{"sfx/tone.ogg", MakeOggTone(2.0f, 22050, 1)},
              {"sfx/tone.wav", MakeWavTone(0.5f, 22050, 1)},
              {"sfx/wav.ogg", MakeWavTone(0.5f, 22050, 1)},
              {"pic.png", EncodeRgbaPng(2, 2, {0xFF102030u, 0xFF405060u, 0x80708090u, 0xFFA0B0C0u})}});
  }
  void TearDown() override {
    // The level's assets are released while the sound manager still exists, and the manager goes
    // before the base fixture takes down the scene.
    ReleaseLevelAssets();
    sound_.reset();
    ItemSceneTest::TearDown();
    // Asset kinds and the data source registry are reached through static functions, so what SetUp
    // registered would otherwise still be there for the next test in the process.
    TAssetManager::UnregisterKind("ogg");
    TAssetManager::UnregisterKind("spx");
    TSoundDataSourceBuilder::ClearRegistry();
  }

  // 30 ms of the sink, then the sound manager's tick.
  void Tick() {
    // 1323 frames are 30 ms at 44100 frames a second (0.03 * 44100).
    sink_->Advance(1323);
    sound_->Update();
  }
  // Reads the volume from the voice's buffer, in DirectSound's hundredths of a decibel: 0 is full
  // and -10000 silent. The starting value 1 lies outside that range, so a call that wrote nothing
  // cannot pass for a real volume.
  static audio::LONG Volume(TSoundInstance& voice) {
    audio::LONG volume = 1;
    EXPECT_EQ(voice.GetData().GetBuffer()->GetVolume(&volume), audio::DS_OK);
    return volume;
  }
  // Reads the pan from the voice's buffer, from -10000 (left) to 10000 (right).
  static audio::LONG Pan(TSoundInstance& voice) {
    audio::LONG pan = 1;
    EXPECT_EQ(voice.GetData().GetBuffer()->GetPan(&pan), audio::DS_OK);
    return pan;
  }

  // Declared before sound_, so the sink is made first and outlives the manager that plays into it.
  std::shared_ptr<audio::ManualSink> sink_ = std::make_shared<audio::ManualSink>();
  std::unique_ptr<TSoundManager> sound_;
};

TEST_F(GlobalFunctionsTest, PlaySoundNumbersItsVoicesFromOneUntilAllSoundsStop) {
  EXPECT_EQ(Lua("PlaySound('sfx/tone', true)"), "1");
  EXPECT_EQ(Lua("PlaySound('sfx/tone', false)"), "2");
  EXPECT_EQ(Lua("PlaySound('sfx/tone.ogg', false)"), "3");
  ASSERT_EQ(gPlayingSounds.size(), 3u);
  EXPECT_TRUE(gPlayingSounds[0]->IsLooping());
  EXPECT_EQ(gPlayingSounds[0]->GetGroup(), 0);
  EXPECT_EQ(sound_->GetLiveCount(), 3u);
  // Music and group sounds play without being kept.
  RunLua("PlayMusic('sfx/tone', false) PlaySoundGroup('sfx/tone', 5, false) PlayMusicGroup('sfx/tone', 6, false)");
  // Three kept voices plus the three just started: all six are live, but only the first three have
  // a position a script can address.
  EXPECT_EQ(sound_->GetLiveCount(), 6u);
  EXPECT_EQ(gPlayingSounds.size(), 3u);

  RunLua("StopAllSounds()");
  EXPECT_EQ(sound_->GetLiveCount(), 0u);
  // Stopping everything also empties the list, so numbering restarts at 1. A number a script kept
  // from before would now address a different voice.
  EXPECT_EQ(Lua("PlaySound('sfx/tone', false)"), "1");
  // Every sound played stays loaded.
  EXPECT_EQ(gLevelAssets.GetAssetCount(), 5u);
}

// One line, with the place of the Lua code that asked, not the asset manager's three; a file that is there
// but is not Ogg Vorbis is told apart from a missing one, also when its name makes a sound asset of it that
// fails to load.
TEST_F(GlobalFunctionsTest, AMissingSoundGivesMinusOneAppendsNothingAndIsLoggedOnce) {
  struct TCase {
    const char* name;
    const char* logged;
    size_t lines;
  };
  const TCase cases[] = {
      {"sfx/none", "sound sfx/none not found", 1},
      {"sfx/tone.wav", "sound sfx/tone.wav is there but is not an Ogg Vorbis file: it is a WAV file", 1},
      {"sfx/wav.ogg", "sound sfx/wav.ogg is there but is not an Ogg Vorbis file: it is a WAV file", 1},
  };
  // One voice is already playing, so the list's size of 1 after each failed call shows that
  // nothing was appended.
  RunLua("PlaySound('sfx/tone', false)");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = log_.Texts().size();
    EXPECT_EQ(Lua(std::string("PlaySound('") + c.name + "', false)"), "-1");
    EXPECT_EQ(gPlayingSounds.size(), 1u);
    const std::vector<std::string> texts = log_.Texts();
    // An assertion and not an expectation, as the next line reads the last text and needs it to be
    // the one this call logged.
    ASSERT_EQ(texts.size(), before + c.lines);
    EXPECT_NE(texts.back().find(c.logged), std::string::npos) << texts.back();
  }
}

// The second argument of PanSound runs from -1 to 1 and is multiplied by 10000 after clamping:
// 0.25 gives 2500, 5 counts as 1 and gives 10000, and -3 counts as -1 and gives -10000.
TEST_F(GlobalFunctionsTest, PlayingSoundsAreAddressedFromOneAndPansAreClamped) {
  RunLua("PlaySound('sfx/tone', true) PlaySound('sfx/tone', true)");
  Tick();
  // Positions outside 1 .. 2 do nothing.
  RunLua("StopSound(0, 0) StopSound(3, 0) PanSound(0, 1) PanSound(3, 1) PauseSound(3, true, 0)");
  Tick();
  EXPECT_EQ(sound_->GetLiveCount(), 2u);
  struct TPanCase {
    float pan;
    audio::LONG hundredths;
  };
  for (const TPanCase& test : {TPanCase{5, 10000}, TPanCase{-3, -10000}, TPanCase{0.25f, 2500}}) {
    RunLua("PanSound(2, " + std::to_string(test.pan) + ")");
    EXPECT_EQ(Pan(*gPlayingSounds[1]), test.hundredths) << test.pan;
  }
  RunLua("PauseSound(2, true, 0)");
  EXPECT_TRUE(gPlayingSounds[1]->IsPaused());
  RunLua("StopSound(1, 0)");
  Tick();
  // The voice at position 2 is only paused and still counts as live, so stopping position 1 takes
  // the count from 2 to 1.
  EXPECT_EQ(sound_->GetLiveCount(), 1u);
}

// The new volume is the factor times the base group's own volume, group 0 for sounds and group 1
// for music; the target's earlier volume does not enter. With sounds at 0.8 and a factor of 0.5,
// group 3 goes from 0.7 to 0.4, not 0.35. A factor of 1 is the exception: group 3 stays at 0.7 and
// does not become 0.8.
TEST_F(GlobalFunctionsTest, GroupVolumesScaleTheBaseGroupsOwnVolume) {
  struct TCase {
    const char* name;
    float master, sounds, music, group;  // volumes before: master, groups 0, 1 and the target group 3
    const char* call;
    float expected;  // group 3's own volume after
  };
  const TCase cases[] = {
      {"factor 1 leaves the group", 1, 0.8f, 1, 0.7f, "SetSoundGroupVolume(3, 1)", 0.7f},
      {"factor 0.5 of the sounds' volume", 1, 0.8f, 1, 0.7f, "SetSoundGroupVolume(3, 0.5)", 0.4f},
      {"factor 0.5 of the music's volume", 1, 0.8f, 0.6f, 0.7f, "SetMusicGroupVolume(3, 0.5)", 0.3f},
      {"the master volume does not count", 0.5f, 1, 1, 0.7f, "SetSoundGroupVolume(3, 0.5)", 0.5f},
      {"a silent base silences the group", 1, 0, 1, 0.7f, "SetSoundGroupVolume(3, 2)", 0.0f},
  };
  for (const TCase& test : cases) {
    // The manager is shared by the cases, so all four volumes are set again each time; otherwise
    // group 3 would start from the previous case's result.
    sound_->SetMasterVolume(test.master);
    sound_->SetGroupVolume(0, test.sounds);
    sound_->SetGroupVolume(1, test.music);
    sound_->SetGroupVolume(3, test.group);
    RunLua(test.call);
    EXPECT_FLOAT_EQ(sound_->GetOwnGroupVolume(3), test.expected) << test.name;
  }
}

TEST_F(GlobalFunctionsTest, AGroupVolumeSetWhileMutedSoundsOnceTheSoundComesBack) {
  ASSERT_EQ(Lua("PlaySound('sfx/tone', true)"), "1");
  TSoundInstance& voice = *gPlayingSounds[0];
  RunLua("SetAudioVolume(0)");
  EXPECT_EQ(Volume(voice), -10000);
  // Here the target is the base group itself, so the factor scales that group's own volume. The
  // voice must stay silent now, yet the new value has to be remembered for when the sound returns.
  RunLua("SetSoundGroupVolume(0, 0.5)");
  EXPECT_EQ(Volume(voice), -10000);
  RunLua("SetAudioVolume(1)");
  EXPECT_EQ(Volume(voice), -2500);
  // The manager's update must not put back an older volume, so the value is read again after a
  // tick.
  Tick();
  EXPECT_EQ(Volume(voice), -2500);
}

// Adds three windows that differ in what they can do: "pic" is an item without an animation,
// "walker" an item with a two-frame one, and "label" a text window that is no item. They are made
// in that order, which the depth test relies on.
class GlobalItemFunctionsTest : public GlobalFunctionsTest {
 protected:
  void SetUp() override {
    GlobalFunctionsTest::SetUp();
    UseAnimation("walk", 2, {{{{"name", "main"}, {"frametime", "50"}}, {{{"frame", "1"}}, {{"frame", "2"}}}}});
    MakeItem("pic", "x = 0, y = 0, graphics = 'pic.png'");
    MakeItem("walker", "animation = 'anim/walk.xml'");
    RunLua("Text { name = 'label', label = 'hi', w = 40, h = 20 }()");
    script_.ResetParentStack(root_);
  }
};

// The frame functions answer -1 both for an item without an animation and for a name that does not
// exist, so a script cannot tell the two apart by them.
TEST_F(GlobalItemFunctionsTest, LookupsAnswerForItemsAndTheirAnimations) {
  const std::pair<const char*, const char*> cases[] = {
      {"IsItemExist('pic')", "true"},
      {"IsItemExist('label')", "false"},  // a window, not an item
      {"IsItemExist('none')", "false"},
      {"GetFrame('walker')", "0"},
      {"GetFrameCount('walker')", "2"},
      {"GetFrame('pic')", "-1"},
      {"GetFrameCount('pic')", "-1"},
      {"GetFrame('none')", "-1"},
      {"IsPlayingAnimation('walker')", "false"},
      {"IsPlayingAnimation('pic')", "false"},
      {"IsPlayingAnimation('none')", "false"},
      {"IsFileExists('pic.png')", "true"},
      {"IsFileExists('none.png')", "false"},
  };
  for (const auto& [expression, expected] : cases) EXPECT_EQ(Lua(expression), expected) << expression;
}

TEST_F(GlobalItemFunctionsTest, FramesAndAnimationsOfAnItem) {
  // Scripts count frames from 0, so with two frames only 0 and 1 are valid; after 2 and -1 the
  // item is still on frame 0.
  RunLua("SetFrame('walker', 2) SetFrame('walker', -1)");
  EXPECT_EQ(Lua("GetFrame('walker')"), "0");
  RunLua("SetFrame('walker', 1)");
  EXPECT_EQ(Lua("GetFrame('walker')"), "1");
  // An empty name plays "main"; a timeline the animation lacks stops it.
  RunLua("PlayAnimation('walker', '')");
  EXPECT_EQ(Lua("IsPlayingAnimation('walker')"), "true");
  RunLua("StopAnimation('walker')");
  EXPECT_EQ(Lua("IsPlayingAnimation('walker')"), "false");
  // "main" is started first, so that the unknown name has a running timeline to stop.
  RunLua("PlayAnimation('walker', 'main') PlayAnimation('walker', 'missing')");
  EXPECT_EQ(Lua("IsPlayingAnimation('walker')"), "false");
  // The log names the misspelt timeline, where the script asked for it, and the ones there are.
  EXPECT_TRUE(log_.Mentions("]:1: PlayAnimation: 'walker' has no timeline 'missing'; its timelines are: main")) << [&] {
    // Builds the whole log as the failure message; googletest evaluates what is streamed only when
    // the expectation fails.
    std::string all;
    for (const std::string& text : log_.Texts()) all += text + "\n";
    return all;
  }();
  // Without an animation nothing happens.
  RunLua("PlayAnimation('pic', '') StopAnimation('pic') SetFrame('pic', 0)");
  EXPECT_EQ(Lua("GetFrame('pic')"), "-1");
}

TEST_F(GlobalItemFunctionsTest, HandlersListeningAndColours) {
  GameItem* pic = Item("pic");
  RunLua("EnableEventListen('pic', true) SetEvents('pic', { OnClick = function() return 1 end })");
  EXPECT_TRUE(pic->IsListening());
  EXPECT_TRUE(pic->Handler(kOnClick).IsSet());
  RunLua("SetVertex('pic', { OnVertex = function() return true end })");
  EXPECT_TRUE(pic->Handler(kOnVertex).IsSet());

  auto* label = WindowCast<TText>(root_->FindChildWindow("label", -1));
  ASSERT_NE(label, nullptr);
  ASSERT_NE(label->GetGraphic(), nullptr);
  // Three entries: the alpha is 0, an invisible colour.
  RunLua("SetTextColor('label', { 1, 0, 0 })");
  const TColor colour = label->GetGraphic()->GetColor();
  EXPECT_EQ(colour.r, 1.0f);
  EXPECT_EQ(colour.a, 0.0f);
  // Only text windows take a colour.
  RunLua("SetTextColor('pic', { 0, 1, 0, 1 }) SetTextColor('label', 7)");
  // The red set before is still there: a number in place of the colour table changes nothing.
  EXPECT_EQ(label->GetGraphic()->GetColor().r, 1.0f);
  EXPECT_EQ(pic->GetColor().g, 1.0f);
}

TEST_F(GlobalItemFunctionsTest, AlphaAndDepthReachTheWindowAndItsSubtreeTheTopModalIncluded) {
  RunLua("SetWindowAlpha('_screen_', 0.25)");
  EXPECT_EQ(Item("pic")->GetColor().a, 0.25f);
  EXPECT_EQ(Item("walker")->GetColor().a, 0.25f);
  EXPECT_EQ(WindowCast<TText>(root_->FindChildWindow("label", -1))->GetAlpha(), 0.25f);
  RunLua("SetWindowAlpha('pic', 1)");
  EXPECT_EQ(Item("pic")->GetColor().a, 1.0f);
  // Naming one item fades that item alone; its sibling keeps the 0.25 from the fade of the whole
  // screen.
  EXPECT_EQ(Item("walker")->GetColor().a, 0.25f);

  // Children front first: the text was made last. To the back (0), then to the front (1).
  const auto order = [this] {
    // Lists the root's children front first, each name followed by a space, hence the trailing
    // space in the expected texts.
    std::string names;
    for (TWindow* child : root_->GetChildren()) names += std::string(child->GetName().CStr()) + " ";
    return names;
  };
  EXPECT_EQ(order(), "label walker pic ");
  RunLua("SetWindowDepth('label', 0)");
  EXPECT_EQ(order(), "walker pic label ");
  RunLua("SetWindowDepth('pic', 1) SetWindowDepth('none', 1)");
  // "pic" moves from the middle to the front and the others keep their order; the unknown name
  // moves nothing.
  EXPECT_EQ(order(), "pic walker label ");
}

TEST_F(GlobalFunctionsTest, LayoutsCallTheirFunctionOncePerItemAndGoOnAfterAnError) {
  UseFiles({{"layouts/room.xml",
             "<layout><items><item name=\"a\" x=\"1\" y=\"2\"/><item name=\"b\" x=\"3\" y=\"4\" opacity=\"50\"/>"
             "<item name=\"c\" opacity=\"100\"/></items></layout>"}});
  // CreateLayout calls the global CreateGameItem by that fixed name, while ProcessLayout is given
  // the name of its function. The error for "b" is raised before anything is appended, so a
  // missing entry in the list means the call failed.
  RunLua("calls = {} function CreateGameItem(name, x, y, opacity) "
         "  if name == 'b' then error('no b') end "
         "  calls[#calls + 1] = name .. ' ' .. x .. ' ' .. y .. ' ' .. opacity end "
         "function Record(name, x, y, opacity) calls[#calls + 1] = name .. ':' .. opacity end");
  RunLua("CreateLayout('layouts/room.xml')");
  // Missing x and y arrive as 0 and a missing opacity as 255. The error for "b" is logged and "c"
  // still gets its call.
  EXPECT_EQ(Lua("table.concat(calls, ', ')"), "a 1 2 255, c 0 0 255");
  EXPECT_TRUE(log_.Mentions("no b"));
  RunLua("calls = {} ProcessLayout('layouts/room.xml', 'Record') ProcessLayout('layouts/none.xml', 'Record')");
  // Opacity is a percentage in the file and 0 to 255 for the function, rounded down: 50 gives 127
  // from 127.5. The missing second file adds no calls.
  EXPECT_EQ(Lua("table.concat(calls, ', ')"), "a:255, b:127, c:255");
}

TEST_F(GlobalFunctionsTest, AnimationNodesMapFrameImageNamesToPositions) {
  UseFiles({{"anim/keys.xml",
             "<sequence><framelist><frame name=\"inv_key.png\"/><frame name=\"key.png\"/>"
             "<f name=\"inv_door.png.png\"/></framelist></sequence>"},
            {"anim/bare.xml", "<sequence><img name=\"x.png\"/></sequence>"},
            {"anim/broken.xml", "<sequence><framelist>"}});
  // The caller's table is filled in place. Names lose a leading "inv_" and one ".png", so
  // "inv_door.png.png" is found under "door.png"; its element is called f, not frame, and is
  // mapped all the same.
  RunLua("nodes = { kept = 9 } GetAnimNodes('anim/keys.xml', nodes)");
  EXPECT_EQ(Lua("nodes.key"), "1");
  EXPECT_EQ(Lua("nodes['door.png']"), "2");
  // No frame list, XML cut off before its end, and no file at all: each must leave the caller's
  // table as it was.
  for (const char* file : {"anim/bare.xml", "anim/broken.xml", "anim/none.xml"}) {
    RunLua(std::string("other = { kept = 9 } GetAnimNodes('") + file + "', other)");
    // The first key is "kept" and no key follows it, so nothing was added to the table.
    EXPECT_EQ(Lua("next(other) .. '=' .. other.kept .. ',' .. tostring(next(other, 'kept'))"), "kept=9,nil") << file;
  }
  EXPECT_TRUE(log_.Mentions("GetAnimNodes: anim/none.xml is missing"));
}

TEST_F(GlobalFunctionsTest, AssetsImagesAddressesAndLuaText) {
  RunLua("SetAssets({ 'tone.ogg', 'none.png' }, 'sfx/') ClearLevelAssets()");
  // The second argument is put before each name. Only sfx/tone.ogg loads, and it is still counted
  // after ClearLevelAssets, which therefore does not empty the map.
  EXPECT_EQ(gLevelAssets.GetAssetCount(), 1u);
  EXPECT_TRUE(log_.Mentions("TAssetMap::AddAsset: Error loading sfx/none.png"));

  EXPECT_EQ(Lua("SaveImage('pic.png', 'user:shot.bmp')"), "false");
  EXPECT_TRUE(log_.Mentions("TSurfaceTexture::Save only supports .jpg and .png files"));
  EXPECT_EQ(Lua("SaveImage('none.png', 'user:shot.png')"), "false");
  EXPECT_TRUE(log_.Mentions("SaveImage: none.png gives no texture"));
  EXPECT_EQ(Lua("SaveImage('pic.png', 'user:shot.png')"), "true");
  const std::shared_ptr<TSurfaceTexture> saved = TSurfaceTexture::Get("user:shot.png", true);
  const std::shared_ptr<TSurfaceTexture> original = TSurfaceTexture::Get("pic.png", true);
  ASSERT_TRUE(saved && original);
  // PNG is lossless, so the saved picture must match pixel for pixel, alpha included.
  EXPECT_EQ(ImagePixels(*saved), ImagePixels(*original));

  RunLua("OpenURL('https://example.org/') DoLuaString('done = 1 + 1')");
  // The address is handed to the test's shell, which keeps a list of what it was asked to launch.
  EXPECT_EQ(shell_->launchedUrls, std::vector<std::string>{"https://example.org/"});
  EXPECT_EQ(Lua("done"), "2");
}

}  // namespace
}  // namespace TS50
