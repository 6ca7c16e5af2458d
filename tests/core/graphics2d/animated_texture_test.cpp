// Animated textures: the XML and ".anm" readers (every key-frame attribute, inheritance between
// frames, the default timeline, malformed and cut files), and getting, loading and drawing them
// through the asset cache.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "core/base/settings.h"
#include "core/graphics2d/animated_texture.h"
#include "core/graphics2d/animation.h"
#include "core/render/proxy_texture.h"
#include "core/render/renderer.h"
#include "tests/core/graphics2d/animation_fixture.h"

namespace TS50 {
namespace {

// Runs the two readers directly on bytes in memory, so a test can damage a file at will without
// writing it to the assets folder. The image that a text names is not needed for these reads.
class AnimatedTextureTest : public TAnimationFixture {
 protected:
  // A texture that reads the bytes given, outside the asset cache.
  std::shared_ptr<TAnimatedTexture> ReadXml(const std::string& xml) {
    // The name given here is the one the expected log lines quote, as in "Animation anim/read.xml:
    // ...".
    auto texture = std::make_shared<TAnimatedTexture>("anim/read.xml");
    lastRead_ = texture->ReadXmlText(xml.data(), xml.size());
    // Set whatever the read returned, because DoLoad is not run here; success has to be taken from
    // lastRead_, not from the load state.
    texture->SetLoadState(TAssetLoadState::kLoaded);
    return texture;
  }
  std::shared_ptr<TAnimatedTexture> ReadAnm(const std::string& bytes) {
    auto texture = std::make_shared<TAnimatedTexture>("anim/read.anm");
    lastRead_ = texture->ReadAnmBytes(bytes.data(), bytes.size());
    texture->SetLoadState(TAssetLoadState::kLoaded);
    return texture;
  }

  // Result of the latest ReadXml or ReadAnm. The next read overwrites it, so check it before
  // reading again.
  bool lastRead_ = false;
};

TEST_F(AnimatedTextureTest, KeyFrameAttributesGiveKindFrameTimeAndArgument) {
  TAnimXmlFile file = RowOfFramesXml("s.png", 4, 4, 4);
  // Each entry tests one rule for choosing the kind. Where attributes compete, as in the fourth
  // entry, jumpto wins over both lua and frame.
  file.timelines = {{{{"name", "t"}, {"frametime", "40"}},
                     {{{"frame", "3"}},
                      {{"time", "pause"}},
                      {{"frame", "2"}, {"time", "70"}, {"name", "here"}},
                      {{"jumpto", "5"}, {"lua", "ignored"}, {"frame", "2"}},
                      {{"frame", "2"}, {"switchtotimeline", "b"}},
                      {{"frame", "2"}, {"lua", "x = 1"}},
                      {{"comment", "note"}, {"time", "12ms"}},
                      {{"jumpto", "here"}}}}};
  auto texture = ReadXml(WriteAnimationXml(file));
  ASSERT_TRUE(lastRead_);
  auto timeline = texture->GetAnimation("t");
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(timeline->GetDefaultFrameTime(), 40);
  struct TExpected {
    int kind, frame, time;
    const char* argument;
  };
  // Frames count from 1 in the file and from 0 once read, so "3" becomes 2. Jump and switch key
  // frames drop their frame attribute and hold 0, but a lua key frame keeps its own. "12ms" is
  // read as 12. The jump to "here" becomes "2;here", since the key frame of that name has index 2;
  // the numeric target "5" stays as written.
  const TExpected expected[] = {{kKeyFrame, 2, kTimeDefault, ""},   {kKeyDelay, 0, kTimePause, ""},
                                {kKeyFrame, 1, 70, ""},             {kKeyJumpTo, 0, kTimeDefault, "5"},
                                {kKeySwitchTimeline, 0, kTimeDefault, "b"}, {kKeyLua, 1, kTimeDefault, "x = 1"},
                                {kKeyComment, 0, 12, "note"},       {kKeyJumpTo, 0, kTimeDefault, "2;here"}};
  const auto& keyFrames = timeline->GetKeyFrames();
  // Stops the test on a wrong count, so that At(i) below stays within the list.
  ASSERT_EQ(keyFrames.Size(), 8);
  for (int i = 0; i < 8; ++i) {
    const T2dKeyFrame& k = keyFrames.At(i);
    EXPECT_EQ(k.kind, expected[i].kind) << i;
    EXPECT_EQ(k.frame, expected[i].frame) << i;
    EXPECT_EQ(k.time, expected[i].time) << i;
    EXPECT_EQ(k.argument, TString(expected[i].argument)) << i;
  }
  EXPECT_EQ(keyFrames.At(2).name, TString("here"));
  // Frame and delay key frames only: 40 + 0 + 70 ms.
  EXPECT_FLOAT_EQ(timeline->GetDuration(), 0.11f);
  EXPECT_EQ(timeline->GetOwnerTexture(), texture);
}

TEST_F(AnimatedTextureTest, FramesInheritRegistrationPointAndTransformFromTheFrameBefore) {
  TAnimXmlFile file;
  file.root = {{"name", "walker"}, {"source", "walk.psd"}};
  // The sheet has a registration point of its own. It is not handed down to the frames: the first
  // frame, which sets none, must still report (0, 0).
  file.img = TXmlAttributes{{"name", "sheet.png"}, {"mask", "mask.png"}, {"regx", "3"}, {"regy", "4"},
                            {"w", "64"}, {"h", "32"}};
  // The second frame sets everything, the third leaves out what it should inherit, and the fourth
  // gives a transform with one value in place of six.
  file.frames = std::vector<TAnimXmlFrame>{
      {{{"x", "0"}, {"y", "0"}, {"w", "8"}, {"h", "6"}}, {}},
      {{{"x", "8"}, {"y", "0"}, {"w", "10"}, {"h", "4"}, {"regx", "5"}, {"regy", "2"}, {"xform", "2 0.5 0 2 7 -3"},
        {"alpha", "0.25"}, {"name", "second"}},
       {{{"name", "hand"}, {"x", "1"}, {"y", "2"}}, {{"name", "foot"}, {"x", "-3"}, {"y", "9"}}}},
      {{{"x", "18"}, {"y", "0"}, {"w", "4"}, {"h", "12"}}, {}},
      {{{"x", "22"}, {"y", "0"}, {"w", "4"}, {"h", "4"}, {"xform", "1"}}, {}}};
  auto texture = ReadXml(WriteAnimationXml(file));
  ASSERT_TRUE(lastRead_);
  const TAnimatedTextureData& data = texture->GetAnimationData();
  EXPECT_EQ(data.nameText, TString("walker"));
  EXPECT_EQ(data.sourceText, TString("walk.psd"));
  EXPECT_EQ(data.image, TString("sheet.png"));
  EXPECT_EQ(data.mask, TString("mask.png"));
  EXPECT_EQ(TPoint(data.sheetRegX, data.sheetRegY), TPoint(3, 4));
  EXPECT_EQ(TPoint(data.sheetWidth, data.sheetHeight), TPoint(64, 32));
  // Width and height are maximised separately: 10 comes from the second frame and 12 from the
  // third, although no frame measures 10 by 12.
  EXPECT_EQ(TPoint(data.largestFrameWidth, data.largestFrameHeight), TPoint(10, 12));

  ASSERT_EQ(texture->GetFrameCount(), 4);
  const TAnimFrame& first = *texture->GetFrameInfo(0);
  EXPECT_EQ(TPoint(first.regx, first.regy), TPoint(0, 0));
  EXPECT_FALSE(first.HasTransform());
  const TAnimFrame& second = *texture->GetFrameInfo(1);
  EXPECT_FLOAT_EQ(second.alpha, 0.25f);
  const float secondTransform[6] = {2.0f, 0.5f, 0.0f, 2.0f, 7.0f, -3.0f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(second.transform[i], secondTransform[i]) << i;
  ASSERT_EQ(second.anchors.size(), 2u);
  EXPECT_EQ(second.anchors[1].name, TString("foot"));
  EXPECT_EQ(TPoint(second.anchors[1].x, second.anchors[1].y), TPoint(-3, 9));
  const TAnimFrame& third = *texture->GetFrameInfo(2);
  EXPECT_EQ(TPoint(third.regx, third.regy), TPoint(5, 2));
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(third.transform[i], secondTransform[i]) << i;
  // Alpha is not inherited: after the 0.25 of the second frame, the third is back at 1.
  EXPECT_FLOAT_EQ(third.alpha, 1.0f);
  // Values the text lacks are 0.
  const TAnimFrame& fourth = *texture->GetFrameInfo(3);
  EXPECT_FLOAT_EQ(fourth.transform[0], 1.0f);
  EXPECT_FLOAT_EQ(fourth.transform[3], 0.0f);

  // The rectangle is relative to the registration point: x runs from -5 to -5 + 10 = 5, and y from
  // -2 to -2 + 4 = 2.
  EXPECT_EQ(texture->GetFrameRect(1), TRect(-5, -2, 5, 2));
  EXPECT_EQ(texture->GetFrameSourceRect(1), TRect(8, 0, 18, 4));
  // Index 4 is one past the last frame and gives an empty rectangle.
  EXPECT_EQ(texture->GetFrameRect(4), TRect());
  // The union of the frame rectangles: right edge 8 comes from the first frame, which starts at 0,
  // and bottom edge 10 from the third, at -2 + 12.
  EXPECT_EQ(texture->GetAllFramesBounds(), TRect(-5, -2, 8, 10));
}

TEST_F(AnimatedTextureTest, WithoutTimelinesEachFrameShowsForTheDefaultTimeOfMain) {
  auto texture = ReadXml(WriteAnimationXml(RowOfFramesXml("s.png", 3, 4, 4)));
  ASSERT_TRUE(lastRead_);
  auto main = texture->GetAnimation("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->GetDefaultFrameTime(), 50);
  ASSERT_EQ(main->GetKeyFrames().Size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(main->GetKeyFrames().At(i).kind, kKeyFrame);
    EXPECT_EQ(main->GetKeyFrames().At(i).frame, i);
    EXPECT_EQ(main->GetKeyFrames().At(i).time, kTimeDefault);
  }
  // Three frames at the default of 50 ms make 0.15 s; the key frames themselves hold kTimeDefault,
  // not 50.
  EXPECT_FLOAT_EQ(main->GetDuration(), 0.15f);
  EXPECT_EQ(texture->GetAnimation("other"), nullptr);
}

TEST_F(AnimatedTextureTest, MalformedFilesFailWithALineNamingTheFileAndTheElement) {
  struct TCase {
    const char* what;
    TAnimXmlFile file;
    const char* logged;
  };
  TAnimXmlFile noImg = RowOfFramesXml("s.png", 1, 4, 4);
  noImg.img.reset();
  TAnimXmlFile noList = RowOfFramesXml("s.png", 1, 4, 4);
  // Resetting the optional leaves the framelist node out altogether, whereas the next case writes
  // a list with no frames in it. The two have different messages.
  noList.frames.reset();
  TAnimXmlFile noFrames = RowOfFramesXml("s.png", 0, 4, 4);
  // The first frame stays valid here, so this case also shows that a frame already read is
  // discarded when a later one fails.
  TAnimXmlFile noWidth = RowOfFramesXml("s.png", 2, 4, 4);
  (*noWidth.frames)[1].attributes = {{"x", "0"}, {"y", "0"}, {"h", "4"}};
  TAnimXmlFile badAnchor = RowOfFramesXml("s.png", 1, 4, 4);
  (*badAnchor.frames)[0].anchors = {{{"name", "a"}, {"x", "1"}}};
  TAnimXmlFile badImg = RowOfFramesXml("s.png", 1, 4, 4);
  badImg.img->push_back({"regx", "1"});
  const TCase cases[] = {
      {"no img", noImg, "Animation anim/read.xml does not contain an img node"},
      {"no framelist", noList, "Animation anim/read.xml does not contain a framelist node"},
      {"no frames", noFrames, "Animation anim/read.xml does not contain any frames!"},
      {"frame without w", noWidth, "Animation anim/read.xml: frame 2 needs x, y, w and h"},
      {"anchor without y", badAnchor, "Animation anim/read.xml: an anchor of frame 1 needs x and y"},
      {"img with regx only", badImg, "Animation anim/read.xml: img has regx but no regy"},
  };
  for (const TCase& test : cases) {
    auto texture = ReadXml(WriteAnimationXml(test.file));
    EXPECT_FALSE(lastRead_) << test.what;
    // The messages differ from case to case, so a line logged by an earlier case cannot satisfy a
    // later check. Frames are numbered from 1 in them.
    EXPECT_TRUE(log_.Mentions(test.logged)) << test.what;
    EXPECT_EQ(texture->GetAnimationData().frames.size(), 0u) << test.what;
  }
  // A prolog without a root element has to fail as well.
  ReadXml("<?xml version=\"1.0\"?>");
  EXPECT_FALSE(lastRead_);
}

// The valid file that the tests below vary or damage. It has no script, and the second frame
// starts as a copy of the first, so it keeps the size, regx, alpha and name and differs in x,
// transform and anchors.
TAnmFile TwoFrameAnm(int version) {
  TAnmFile file;
  file.version = version;
  file.name = "walker";
  file.source = "walk.psd";
  file.sheetWidth = 16;
  file.sheetHeight = 8;
  file.image = "sheet.png";
  TAnmFrame first;
  first.w = first.h = 4;
  first.regx = 2;
  first.alpha = 0.5f;
  first.name = "one";
  first.anchors = {{1, 2, "hand"}};
  TAnmFrame second = first;
  second.x = 4;
  second.transform = {2.0f, 0.0f, 0.0f, 2.0f, 1.0f, 1.0f};
  second.anchors.clear();
  file.frames = {first, second};
  return file;
}

TEST_F(AnimatedTextureTest, AnmVersionsOneAndTwoDifferInAlphaAndTheIgnoredFloats) {
  for (int version : {1, 2}) {
    auto texture = ReadAnm(WriteAnmFile(TwoFrameAnm(version)).bytes);
    ASSERT_TRUE(lastRead_) << version;
    const TAnimatedTextureData& data = texture->GetAnimationData();
    EXPECT_EQ(data.nameText, TString("walker"));
    EXPECT_EQ(data.image, TString("sheet.png"));
    EXPECT_EQ(data.sheetWidth, 16);
    ASSERT_EQ(data.frames.size(), 2u);
    // Both versions are written from a frame with alpha 0.5, but a version 1 file reads back as
    // fully opaque.
    EXPECT_FLOAT_EQ(data.frames[0].alpha, version == 1 ? 1.0f : 0.5f);
    EXPECT_EQ(data.frames[0].anchors.size(), 1u);
    EXPECT_EQ(data.frames[0].anchors[0].name, TString("hand"));
    EXPECT_FALSE(data.frames[0].HasTransform());
    EXPECT_FLOAT_EQ(data.frames[1].transform[4], 1.0f);
    EXPECT_EQ(texture->GetFrameSourceRect(1), TRect(4, 0, 8, 4));
    // No script chunk: the default timeline.
    EXPECT_NE(texture->GetAnimation("main"), nullptr);
  }
  TAnmFile scripted = TwoFrameAnm(2);
  scripted.script = "print('hi')";
  auto texture = ReadAnm(WriteAnmFile(scripted).bytes);
  ASSERT_TRUE(lastRead_);
  EXPECT_EQ(texture->GetAnimationData().script, TString("print('hi')"));
  // With a script present the reader does not add the default timeline, unlike in the files above.
  EXPECT_TRUE(texture->GetAnimationData().timelines.empty());
}

TEST_F(AnimatedTextureTest, AnmFilesCutAnywhereFailCleanly) {
  for (int version : {1, 2}) {
    TAnmFile file = TwoFrameAnm(version);
    // A one-character script is enough to give the file a last chunk that can be cut.
    file.script = "x";
    const TAnmBytes written = WriteAnmFile(file);
    // Tries each proper prefix of the file, the empty one included; the whole file is not among
    // them.
    for (size_t length = 0; length < written.bytes.size(); ++length) {
      // Cuts from framesEnd to framesEnd + 3 leave fewer than the four bytes of a tag and are
      // accepted. From framesEnd + 4 on, the tag is complete but its content is short, so the read
      // must fail.
      auto texture = ReadAnm(written.bytes.substr(0, length));
      // Only the file without its script chunk is whole; a part of the chunk's tag is no tag.
      EXPECT_EQ(lastRead_, length >= written.framesEnd && length < written.framesEnd + 4)
          << version << " cut at " << length;
      if (!lastRead_) {
        EXPECT_TRUE(texture->GetAnimationData().frames.empty());
      }
    }
  }
  // Counts and lengths beyond the bytes left.
  std::string bytes = WriteAnmFile(TwoFrameAnm(2)).bytes;
  // The frame count directly follows the four-byte tag.
  const size_t count = bytes.find("FRMS") + 4;
  for (const char* hostile : {"\xff\xff\xff\x7f", "\x00\x00\x00\x40"}) {
    // The explicit length 4 is needed because the second pattern begins with NUL bytes, where a C
    // string would end. Taken as little-endian, the patterns are 0x7FFFFFFF and 0x40000000.
    bytes.replace(count, 4, hostile, 4);
    ReadAnm(bytes);
    EXPECT_FALSE(lastRead_);
  }
  std::string longName = WriteAnmFile(TwoFrameAnm(2)).bytes;
  // The same huge value as a text length, which the few bytes after it cannot satisfy.
  longName.replace(12, 4, "\xff\xff\xff\x7f", 4);
  ReadAnm(longName);
  EXPECT_FALSE(lastRead_);
}

TEST_F(AnimatedTextureTest, FramesBeyondTheCoordinateRangeFailBothReaders) {
  // Edges and offsets are sums of these values: beyond the range they would overflow an int.
  constexpr int kMax = TAnimFrame::kMaxCoordinate;
  // Both ends of the range are valid, and x, y and the registration point may be negative where a
  // size may not. The smallest int is spelled -2147483647 - 1 because 2147483648 does not fit an
  // int.
  struct TCase {
    const char* what;
    int x, y, w, h, regx, regy;
    bool valid;
  } cases[] = {
      {"at the range's ends", -kMax, kMax, kMax, kMax, -kMax, kMax, true},
      {"x near the int's end", 2147483647, 0, 4, 4, 0, 0, false},
      {"y below the range", 0, -kMax - 1, 4, 4, 0, 0, false},
      {"a width past the range", 0, 0, kMax + 1, 4, 0, 0, false},
      {"a negative height", 0, 0, 4, -1, 0, 0, false},
      {"the smallest registration point", 0, 0, 4, 4, -2147483647 - 1, 0, false},
      {"regy past the range", 0, 0, 4, 4, 0, kMax + 1, false},
  };
  for (const TCase& c : cases) {
    // Two frames, of which the second is replaced, so that a failure also has to clear the valid
    // first one.
    TAnimXmlFile xml = RowOfFramesXml("sheet.png", 2, 4, 4);
    (*xml.frames)[1].attributes = {{"x", std::to_string(c.x)},       {"y", std::to_string(c.y)},
                                   {"w", std::to_string(c.w)},       {"h", std::to_string(c.h)},
                                   {"regx", std::to_string(c.regx)}, {"regy", std::to_string(c.regy)}};
    auto fromXml = ReadXml(WriteAnimationXml(xml));
    EXPECT_EQ(lastRead_, c.valid) << c.what;
    EXPECT_EQ(fromXml->GetAnimationData().frames.size(), c.valid ? 2u : 0u) << c.what;

    TAnmFile anm = TwoFrameAnm(2);
    TAnmFrame& frame = anm.frames[1];
    // Assigns six fields through references; the order of the two lists must match, since the
    // compiler would accept swapped ints.
    std::tie(frame.x, frame.y, frame.w, frame.h, frame.regx, frame.regy) =
        std::tie(c.x, c.y, c.w, c.h, c.regx, c.regy);
    auto fromAnm = ReadAnm(WriteAnmFile(anm).bytes);
    EXPECT_EQ(lastRead_, c.valid) << c.what;
    EXPECT_EQ(fromAnm->GetAnimationData().frames.size(), c.valid ? 2u : 0u) << c.what;
    if (c.valid) {
      // With regx at -kMax the left edge is kMax, and adding the width gives 2 * kMax. With regy
      // at kMax the top is -kMax, and adding the height gives 0.
      EXPECT_EQ(fromAnm->GetFrameRect(1), TRect(kMax, -kMax, 2 * kMax, 0)) << c.what;
    }
  }
  EXPECT_TRUE(log_.Mentions("Animation anim/read.xml: frame 2 lies beyond the coordinate range"));

  // Loaded as an asset, the frame that once overflowed while its proxy was cut is refused, logged.
  TAnimatedTexture::ResetSettings();
  SetSetting("animreadoldscript", "1");
  TAnmFile hostile = TwoFrameAnm(2);
  hostile.frames[1].x = 2147483647;
  // The sheet is there, so a missing image cannot be the reason for the refusal.
  UseFiles({{"anim/hostile.anm", WriteAnmFile(hostile).bytes}, {"anim/sheet.png", RowSheetPng(4)}});
  auto texture = std::make_shared<TAnimatedTexture>("anim/hostile.anm");
  EXPECT_FALSE(texture->DoLoad());
  EXPECT_TRUE(log_.Mentions("Animation anim/hostile.anm: anim/hostile.anm is cut short or damaged"));
}

TEST_F(AnimatedTextureTest, GetFindsTheLowerCasedXmlFileAndLoadsFramesOverTheSheet) {
  UseAnimation("walk", 3, {});
  auto texture = TAnimatedTexture::Get("anim/Walk", true);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetLoadState(), TAssetLoadState::kLoaded);
  // The second argument is false this time, and the same object must come back from the cache.
  EXPECT_EQ(TAnimatedTexture::Get("anim/Walk", false), texture);
  EXPECT_EQ(texture->GetFrameCount(), 3);
  EXPECT_TRUE(texture->HasAlpha());
  // Frame proxies named after the animation, over the frames' rectangles of the sheet.
  auto proxy = AssetCast<TProxyTexture>(TProxyTexture::Find("anim/Walk[1]"));
  ASSERT_NE(proxy, nullptr);
  // Proxy [1] is the second frame, counted from 0: with frames 4 pixels wide it covers x from 4 to
  // 8.
  EXPECT_EQ(proxy->GetSourceRect(), TRect(4, 0, 8, 4));
  EXPECT_EQ(proxy->GetTarget(), texture->GetAnimationData().sheet);
  texture->SetFrame(1);
  EXPECT_EQ(texture->GetFrameTexture(), proxy);
  EXPECT_EQ(texture->GetCurrentFrame(), proxy);
  EXPECT_EQ(texture->GetWidth(), 4);
  // Frame -1 stands for no frame: the width drops to 0 and there is no texture to draw.
  texture->SetFrame(-1);
  EXPECT_EQ(texture->GetWidth(), 0);
  EXPECT_EQ(texture->GetFrameTexture(), nullptr);
  // An index past the three frames is not clamped to the last one but ends up as -1.
  texture->SetFrame(7);
  EXPECT_EQ(texture->GetFrame(), -1);

  // Through the asset manager's registration table too.
  EXPECT_EQ(TAnimatedTexture::Cast(manager_->LoadAsset("anim/walk.xml", true, true)), TAnimatedTexture::Get("anim/walk.xml", false));
}

TEST_F(AnimatedTextureTest, GetRefusesMissingFilesAnmOnlyAnimationsAndOtherKindsOfAsset) {
  // With the old format switched on, the null for anim/old below cannot be blamed on the setting.
  SetSetting("animreadoldscript", "1");
  UseFiles({{"anim/old.anm", WriteAnmFile(TwoFrameAnm(2)).bytes}, {"anim/old.png", RowSheetPng(2)},
            {"anim/taken.xml", WriteAnimationXml(RowOfFramesXml("old.png", 1, 4, 4))}});
  EXPECT_EQ(TAnimatedTexture::Get("anim/missing", true), nullptr);
  EXPECT_EQ(TAnimatedTexture::Get("anim/old", true), nullptr);
  // The animation and its sheet both exist; the mask named in the option does not, and that alone
  // must make the load fail.
  EXPECT_EQ(TAnimatedTexture::Get("anim/taken.xml?mask=nothere.png", true), nullptr);

  auto other = TTexture::Get("anim/old.png");
  // Puts an ordinary texture under the animation's name. Get has to notice the different class and
  // return null with a log line, not hand out the wrong kind of object.
  manager_->RegisterAsset("anim/taken.xml", other, false);
  EXPECT_EQ(TAnimatedTexture::Get("anim/taken.xml", true), nullptr);
  EXPECT_TRUE(log_.Mentions("Animation anim/taken.xml: the name is taken by a TSurfaceTexture"));
}

TEST_F(AnimatedTextureTest, AnAnmFileLoadsWhenTheOldFormatIsOn) {
  UseFiles({{"anim/old.anm", WriteAnmFile(TwoFrameAnm(2)).bytes}, {"anim/sheet.png", RowSheetPng(4)}});
  // No extension is given and the folder holds just the .anm file, so this load depends on the
  // setting, which is still off.
  auto refused = std::make_shared<TAnimatedTexture>("anim/old");
  EXPECT_FALSE(refused->DoLoad());

  // Stands between the refused load and the new setting, so that the second attempt does not run
  // on the settings of the first.
  TAnimatedTexture::ResetSettings();
  SetSetting("animreadoldscript", "1");
  auto texture = std::make_shared<TAnimatedTexture>("anim/old");
  ASSERT_TRUE(texture->DoLoad());
  EXPECT_EQ(texture->GetAnimationData().directory, TString("anim/"));
  ASSERT_NE(texture->GetAnimationData().sheet, nullptr);
  EXPECT_EQ(texture->GetAnimationData().frameTextures.size(), 2u);
}

TEST_F(AnimatedTextureTest, TheImageOptionPicksAnotherSheetAndKeepsTheOptions) {
  // walk.png holds two frames and other.png three, so the sheet's width tells which file was
  // loaded: 8 or 12 pixels.
  UseAnimation("walk", 2, {}, {{"anim/other.png", RowSheetPng(3)}});
  auto texture = TAnimatedTexture::Get("anim/walk.xml?image=other.png", true);
  ASSERT_NE(texture, nullptr);
  // The option text stays attached to the new image name, so code that uses this field as a plain
  // file name must allow for the part after "?".
  EXPECT_STREQ(texture->GetAnimationData().image.CStr(), "other.png?image=other.png");
  ASSERT_NE(texture->GetAnimationData().sheet, nullptr);
  EXPECT_EQ(texture->GetAnimationData().sheet->GetWidth(), 3 * kFrameSize);
}

TEST_F(AnimatedTextureTest, FramesAlreadyCachedAreTakenWithoutASheet) {
  UseAnimation("walk", 2, {});
  auto first = TAnimatedTexture::Get("anim/walk.xml", true);
  ASSERT_NE(first, nullptr);
  // The same animation made again (as the texture atlas does) finds the frames in the cache.
  auto again = std::make_shared<TAnimatedTexture>("anim/walk.xml");
  ASSERT_TRUE(again->DoLoad());
  // A null sheet is the expected result here, not a failure: code that uses it must check for it
  // even after a successful load.
  EXPECT_EQ(again->GetAnimationData().sheet, nullptr);
  ASSERT_EQ(again->GetAnimationData().frameTextures.size(), 2u);
  // Compares pointers: both animations share the same proxy, not two equal ones.
  EXPECT_EQ(again->GetAnimationData().frameTextures[1], first->GetAnimationData().frameTextures[1]);
}

TEST_F(AnimatedTextureTest, DrawingShowsTheCurrentFrameAtItsRegistrationPoint) {
  UseAnimation("walk", 3, {});
  auto texture = TAnimatedTexture::Get("anim/walk.xml", true);
  ASSERT_NE(texture, nullptr);
  texture->SetFrame(2);
  ASSERT_TRUE(renderer_->BeginDraw());
  ASSERT_TRUE(renderer_->Begin2d());
  // A black background makes pixels the frame leaves uncovered read as 0 once their alpha byte is
  // masked off.
  renderer_->FillRect(TRect(0, 0, 64, 64), TColor(0.0f, 0.0f, 0.0f, 1.0f));
  texture->Draw(TDrawParams(TVec2(10.0f, 10.0f), 1.0f, 1.0f, 0));
  renderer_->End2d();
  ASSERT_TRUE(renderer_->EndDraw(false));
  // Read back after EndDraw, as rows of 64 pixels, so that the pixel at (x, y) has index y * 64 +
  // x.
  const std::vector<uint32_t> pixels = Pixels();
  // Registration point (2, 2): the frame covers (8, 8) to (12, 12); its top-left pixel is clear.
  EXPECT_EQ(pixels[9 * 64 + 9] & 0x00FFFFFF, kFrameColors[2] & 0x00FFFFFF);
  EXPECT_EQ(pixels[8 * 64 + 8] & 0x00FFFFFF, 0u);
  // The right and bottom edges are exclusive, so (12, 12) must still show the background.
  EXPECT_EQ(pixels[12 * 64 + 12] & 0x00FFFFFF, 0u);
}

}  // namespace
}  // namespace TS50
