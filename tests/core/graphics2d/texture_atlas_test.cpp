// The texture atlas: a build from image files and an animation (proxies drawing their sources'
// pixels, turned ones included; duplicate frames sharing a place; names with and without extension),
// the page sizes of the worked examples, sources that cannot be placed or failed to load, device
// loss and restore, and a build aborted half-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/base/loader_thread.h"
#include "core/graphics2d/texture_atlas.h"
#include "core/render/image_codecs.h"
#include "core/render/renderer_lock.h"
#include "core/render/surface_texture.h"
#include "tests/core/graphics2d/atlas_fixture.h"

namespace TS50 {
namespace {

class TextureAtlasTest : public TAtlasFixture {
 protected:
  // img/wide.png (12 x 5), img/tall.png (4 x 14), img/square.png (9 x 9), img/broken.png (not an
  // image) and anim/walk.xml, whose frame 2 repeats frame 0's sheet rectangle.
  void UseMixedSources() {
    TAnimXmlFile walk = RowOfFramesXml("walk.png", 3, kFrameSize, kFrameSize);
    (*walk.frames)[2].attributes[0].second = "0";  // x of frame 2: frame 0's place
    UseFiles({{"img/wide.png", PatternPng(1, 12, 5)},
              {"img/tall.png", PatternPng(2, 4, 14)},
              {"img/square.png", PatternPng(3, 9, 9)},
              {"img/broken.png", "not a png"},
              {"anim/walk.xml", WriteAnimationXml(walk)},
              {"anim/walk.png", RowSheetPng(3)}});
  }

  std::shared_ptr<TTextureAtlas> Build(const char* atlasName, const std::vector<const char*>& names) {
    auto atlas = TTextureAtlas::Create(atlasName);
    for (const char* name : names) atlas->AddFile(name);
    atlas->Load(true);
    manager_->Update();
    return atlas;
  }

  // The frame colour as drawn: its top-left pixel is clear and shows the background.
  static std::vector<uint32_t> FrameAsDrawn(int frame) {
    std::vector<uint32_t> pixels(kFrameSize * kFrameSize, kFrameColors[frame]);
    pixels[0] = kBackground;
    return pixels;
  }
};

TEST_F(TextureAtlasTest, ProxiesShowTheirSourcesPixelsUnderTheirNames) {
  UseMixedSources();
  auto atlas = Build("level", {"img/wide.png", "img/tall.png", "img/square.png", "img/broken.png",
                               "anim/walk.xml", "img/missing.png"});
  EXPECT_EQ(atlas->GetLoadState(), TAssetLoadState::kLoaded);
  EXPECT_EQ(manager_->FindAsset("level"), atlas);
  EXPECT_FLOAT_EQ(atlas->GetProgress(), 1.0f);
  ASSERT_EQ(atlas->GetPages().size(), 1u);
  const auto page = atlas->GetPages()[0];

  int turned = 0;
  for (auto [name, id, w, h] : {std::tuple("img/wide", 1, 12, 5), std::tuple("img/tall", 2, 4, 14),
                                std::tuple("img/square", 3, 9, 9)}) {
    SCOPED_TRACE(name);
    auto proxy = FindProxy((std::string(name) + ".png").c_str());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(FindProxy(name), proxy);  // without the extension too
    EXPECT_EQ(proxy->GetTarget(), page);
    EXPECT_EQ(proxy->GetWidth(), w);
    EXPECT_EQ(proxy->GetHeight(), h);
    EXPECT_EQ(Drawn(*proxy), Pattern(id, w, h));
    turned += proxy->IsRotated() ? 1 : 0;
  }
  EXPECT_GE(turned, 1) << "no source was stored turned; the rotated copy went untested";

  // A source that failed to load still gets a proxy, of size 0; a missing file gets none.
  auto broken = FindProxy("img/broken.png");
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->GetSourceRect().Width(), 0);
  EXPECT_EQ(broken->GetSourceRect().Height(), 0);
  EXPECT_EQ(TTexture::Find("img/missing.png"), nullptr);

  // Frames: proxies on the page; frame 2 shares frame 0's place.
  auto frames = std::vector{FindProxy("anim/walk.xml[0]"), FindProxy("anim/walk.xml[1]"),
                            FindProxy("anim/walk.xml[2]")};
  for (int f = 0; f < 3; ++f) {
    ASSERT_NE(frames[static_cast<size_t>(f)], nullptr) << f;
    EXPECT_EQ(frames[static_cast<size_t>(f)]->GetTarget(), page);
  }
  EXPECT_EQ(frames[2]->GetSourceRect(), frames[0]->GetSourceRect());
  EXPECT_EQ(frames[2]->IsRotated(), frames[0]->IsRotated());
  EXPECT_NE(frames[1]->GetSourceRect(), frames[0]->GetSourceRect());
  EXPECT_EQ(Drawn(*frames[0]), FrameAsDrawn(0));
  EXPECT_EQ(Drawn(*frames[1]), FrameAsDrawn(1));
  EXPECT_EQ(Drawn(*frames[2]), FrameAsDrawn(0));

  // The animation asked for by its own name draws from the page.
  auto walk = TAnimatedTexture::Get("anim/walk.xml", true);
  ASSERT_NE(walk, nullptr);
  walk->SetFrame(1);
  EXPECT_EQ(walk->GetFrameTexture(), frames[1]);
}

// An entry saves its own pixels from its page, a turned one turned back; a refusal names both files.
TEST_F(TextureAtlasTest, EntriesSaveTheirSourcesPixels) {
  UseMixedSources();
  auto atlas = Build("level", {"img/wide.png", "img/tall.png", "img/square.png"});
  int turned = 0;
  for (auto [name, id, w, h] : {std::tuple("img/wide.png", 1, 12, 5), std::tuple("img/tall.png", 2, 4, 14),
                                std::tuple("img/square.png", 3, 9, 9)}) {
    SCOPED_TRACE(name);
    auto proxy = FindProxy(name);
    ASSERT_NE(proxy, nullptr);
    turned += proxy->IsRotated() ? 1 : 0;
    ASSERT_TRUE(proxy->Save("user:entry.png", 1.0f));
    TPixelBuffer saved;
    bool transparency = false;
    ASSERT_TRUE(LoadPng("user:entry.png", &saved, &transparency));
    ASSERT_EQ(saved.Width(), w);
    ASSERT_EQ(saved.Height(), h);
    EXPECT_EQ(std::vector<uint32_t>(saved.Data(), saved.Data() + w * h), Pattern(id, w, h));
  }
  EXPECT_GE(turned, 1) << "no source was stored turned; the turned copy went untested";

  EXPECT_FALSE(FindProxy("img/wide.png")->Save("user:entry.gif", 1.0f));
  EXPECT_TRUE(log_.Mentions("TSurfaceTexture::Save only supports .jpg and .png files: img/wide.png is not saved as "
                            "user:entry.gif"));
}

TEST_F(TextureAtlasTest, PageSizesOfTheWorkedExamples) {
  UseFiles({{"a/1.png", PatternPng(1, 64, 64)},
            {"a/2.png", PatternPng(2, 64, 64)},
            {"a/3.png", PatternPng(3, 64, 64)},
            {"a/4.png", PatternPng(4, 64, 64)},
            {"b/wide.png", PatternPng(5, 100, 30)},
            {"c/tall.png", PatternPng(6, 30, 100)},
            {"d/tall.png", PatternPng(7, 30, 100)}});
  struct TCase {
    const char* atlas;
    std::vector<const char*> names;
    int pageWidth, pageHeight;
    std::vector<std::pair<const char*, TRect>> places;
    bool rotated;
  };
  const std::vector<TCase> cases = {
      {"four",
       {"a/1.png", "a/2.png", "a/3.png", "a/4.png"},
       136,
       136,
       {},
       false},
      {"upright", {"b/wide.png"}, 128, 32, {{"b/wide.png", TRect(0, 0, 100, 30)}}, false},
      {"turned", {"c/tall.png"}, 128, 32, {{"c/tall.png", TRect(0, 0, 100, 30)}}, true},
      {"no turning", {"d/tall.png?norotate"}, 128, 100, {{"d/tall.png", TRect(0, 0, 30, 100)}}, false},
  };
  std::vector<std::shared_ptr<TTextureAtlas>> atlases;  // an atlas keeps its proxies alive
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.atlas);
    auto atlas = atlases.emplace_back(Build(c.atlas, c.names));
    ASSERT_EQ(atlas->GetPages().size(), 1u);
    EXPECT_EQ(atlas->GetPages()[0]->GetWidth(), c.pageWidth);
    EXPECT_EQ(atlas->GetPages()[0]->GetHeight(), c.pageHeight);
    for (const auto& [name, place] : c.places) {
      auto proxy = FindProxy(name);
      ASSERT_NE(proxy, nullptr);
      EXPECT_EQ(proxy->GetSourceRect(), place);
      EXPECT_EQ(proxy->IsRotated(), c.rotated);
    }
  }
  std::vector<TRect> four;
  for (const char* name : {"a/1.png", "a/2.png", "a/3.png", "a/4.png"}) four.push_back(FindProxy(name)->GetSourceRect());
  std::sort(four.begin(), four.end(),
            [](const TRect& a, const TRect& b) { return std::pair(a.left, a.top) < std::pair(b.left, b.top); });
  EXPECT_EQ(four, (std::vector<TRect>{TRect(0, 0, 64, 64), TRect(0, 65, 64, 129), TRect(65, 0, 129, 64),
                                      TRect(65, 65, 129, 129)}));
  // The norotate option stays in the proxy's name, which is found without it too.
  EXPECT_TRUE(FindProxy("d/tall.png?norotate")->IsNoRotate());
}

TEST_F(TextureAtlasTest, SourcesThatCannotBePlacedAreDroppedAndTheBuildEnds) {
  UseFiles({{"big/huge.png", PatternPng(1, 2100, 3)},
            {"big/small.png", PatternPng(2, 6, 6)},
            {"zero/a.png", "broken"},
            {"zero/b.png", "broken"}});
  auto atlas = Build("big", {"big/huge.png", "big/small.png"});
  EXPECT_EQ(atlas->GetLoadState(), TAssetLoadState::kLoaded);
  EXPECT_EQ(TTexture::Find("big/huge.png"), nullptr);
  auto small = FindProxy("big/small.png");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(Drawn(*small), Pattern(2, 6, 6));
  EXPECT_TRUE(log_.Mentions("big/huge.png")) << log_.Contents();
  EXPECT_TRUE(log_.Mentions("2100x3")) << log_.Contents();

  // Only sources of size 0: a smallest page, and proxies of size 0.
  auto zero = Build("zero", {"zero/a.png", "zero/b.png"});
  EXPECT_EQ(zero->GetLoadState(), TAssetLoadState::kLoaded);
  ASSERT_EQ(zero->GetPages().size(), 1u);
  EXPECT_EQ(zero->GetPages()[0]->GetWidth(), 32);
  for (const char* name : {"zero/a.png", "zero/b.png"}) {
    auto proxy = FindProxy(name);
    ASSERT_NE(proxy, nullptr) << name;
    EXPECT_TRUE(proxy->GetSourceRect().IsEmpty()) << name;
  }
}

TEST_F(TextureAtlasTest, PagesShowTheirImagesAgainAfterADeviceReset) {
  UseMixedSources();
  auto atlas = Build("level", {"img/wide.png", "img/tall.png", "anim/walk.xml"});
  auto tall = FindProxy("img/tall.png");
  ASSERT_NE(tall, nullptr);
  ASSERT_EQ(Drawn(*tall), Pattern(2, 4, 14));
  const std::vector<uint32_t> before = ImagePixels(*atlas->GetPages()[0]);

  manager_->OnDeviceLost();
  EXPECT_EQ(DeviceTextureOf(atlas->GetPages()[0].get()), nullptr);
  manager_->OnDeviceRestore();
  ASSERT_NE(DeviceTextureOf(atlas->GetPages()[0].get()), nullptr);
  EXPECT_EQ(ImagePixels(*atlas->GetPages()[0]), before);
  backEnd_->ResetStateCaches();  // as a reset does: nothing of the old device stays bound
  EXPECT_EQ(Drawn(*tall), Pattern(2, 4, 14));
  EXPECT_EQ(Drawn(*FindProxy("img/wide")), Pattern(1, 12, 5));
  EXPECT_EQ(Drawn(*FindProxy("anim/walk.xml[1]")), FrameAsDrawn(1));
}

// A turned copy that cannot put the whole source rectangle in its place says so, with a log line: the
// atlas keeps no copy of a page with a cut entry, which every later reset would restore cut.
TEST_F(TextureAtlasTest, ATurnedCopyThatCannotPutTheWholeRectangleInItsPlaceFails) {
  const std::shared_ptr<TTexture> source = TTexture::Create(5, 7, true, kTextureDefault);
  ASSERT_NE(source, nullptr);
  FillImage(*source, Pattern(1, 5, 7));
  const struct {
    const char* what;
    TPoint dest;
    TRect sourceRect;
    const char* complaint;  // null: copied whole
  } cases[] = {
      {"the whole source", TPoint(2, 3), TRect(0, 0, 5, 7), nullptr},
      {"a part of the source, at the page's far corner", TPoint(11, 13), TRect(1, 2, 4, 7), nullptr},
      {"the rectangle with its sides exchanged", TPoint(0, 0), TRect(0, 0, 7, 5), "given bad source rect"},
      {"the place reaching past the page", TPoint(10, 12), TRect(0, 0, 5, 7), "given bad dest rect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::shared_ptr<TSurfaceTexture> page = TSurfaceTexture::Create(16, 16, true, kTextureDefault, true, true);
    ASSERT_NE(page, nullptr);
    const size_t logged = log_.Texts().size();
    TTextureAtlasData data;
    EXPECT_EQ(data.CopyPixelsRotated(c.dest, *page, c.sourceRect, *source), c.complaint == nullptr);
    const std::vector<std::string> texts = log_.Texts();
    const std::vector<std::string> added(texts.begin() + static_cast<ptrdiff_t>(logged), texts.end());
    if (c.complaint) {
      EXPECT_TRUE(std::any_of(added.begin(), added.end(),
                              [&](const std::string& text) { return text.find(c.complaint) != std::string::npos; }))
          << log_.Contents();
    } else {
      EXPECT_EQ(added, std::vector<std::string>());
    }
  }
}

// A source that says it is wider than its pixels, as one reloaded from a changed file would be: its
// entry gets a place its pixels cannot fill.
class TWideningTexture : public TSurfaceTexture {
 public:
  int GetWidth() override { return TSurfaceTexture::GetWidth() + 2; }
};

// An entry whose copy onto the page comes out cut is logged, and its page keeps no copy: a reset
// would otherwise restore the cut entry ever after.
TEST_F(TextureAtlasTest, AnEntryCopiedCutLeavesItsPageWithoutACopy) {
  UseFiles({{"img/cut.png", PatternPng(1, 6, 4)}, {"img/whole.png", PatternPng(2, 5, 5)}});
  auto widening = std::make_shared<TWideningTexture>();
  widening->GetData()->SetName("img/cut.png?proxyload,slow");
  widening->GetData()->SetFlag(kTexAlphaFromFile, true);
  manager_->RegisterAsset("img/cut.png?proxyload,slow", widening, false);

  auto atlas = Build("cut", {"img/cut.png", "img/whole.png"});
  EXPECT_EQ(atlas->GetLoadState(), TAssetLoadState::kLoaded);
  EXPECT_TRUE(log_.Mentions("the pixels of img/cut.png?proxyload,slow could not be copied")) << log_.Contents();
  EXPECT_TRUE(log_.Mentions("page 0 is not kept for device resets")) << log_.Contents();
  auto whole = FindProxy("img/whole.png");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(Drawn(*whole), Pattern(2, 5, 5));

  // The page comes back as the device restores it, cleared, not with the cut entry.
  const auto page = atlas->GetPages()[0];
  manager_->OnDeviceLost();
  manager_->OnDeviceRestore();
  EXPECT_EQ(ImagePixels(*page), std::vector<uint32_t>(static_cast<size_t>(page->GetWidth() * page->GetHeight()), 0u));
}

// A source whose copy onto the page asks the loader to stop, as shut-down does.
class TStoppingTexture : public TSurfaceTexture {
 public:
  bool CopyTo(int x, int y, const TRect* sourceRect, std::shared_ptr<TTexture> destination) override {
    const bool copied = TSurfaceTexture::CopyTo(x, y, sourceRect, std::move(destination));
    TLoader::GetInstance()->Stop();
    return copied;
  }
};

TEST_F(TextureAtlasTest, AnAbortedBuildFailsAndKeepsTheProxiesMadeSoFar) {
  UseFiles({{"img/first.png", PatternPng(1, 20, 20)},
            {"img/b.png", PatternPng(2, 5, 5)},
            {"img/c.png", PatternPng(3, 6, 3)}});
  // The largest source is placed first; its copy stops the loader.
  auto stopping = std::make_shared<TStoppingTexture>();
  stopping->GetData()->SetName("img/first.png?proxyload,slow");
  stopping->GetData()->SetFlag(kTexAlphaFromFile, true);
  manager_->RegisterAsset("img/first.png?proxyload,slow", stopping, false);

  auto atlas = TTextureAtlas::Create("aborted");
  for (const char* name : {"img/first.png", "img/b.png", "img/c.png"}) atlas->AddFile(name);
  atlas->Load(false);
  WaitForLoad(*atlas);

  EXPECT_EQ(atlas->GetLoadState(), TAssetLoadState::kFailed);
  EXPECT_TRUE(log_.Mentions("TTextureAtlasData::Process: Error! Aborting the build!")) << log_.Contents();
  auto first = FindProxy("img/first.png");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Drawn(*first), Pattern(1, 20, 20));
  EXPECT_EQ(atlas->GetProxies().size(), 1u);
  EXPECT_EQ(FindProxy("img/b.png"), nullptr);
  EXPECT_LT(atlas->GetProgress(), 1.0f);
}

// A source that meets a display change, as Alt+Enter makes one while the loader works: the change
// begins before the source's load, before the page is made (after the sources are packed) or before the
// source's copy onto the page, so that the device work in between gives up. Without a reset it ends
// right after that work; with one, the test ends it after the device is lost and reset (which empties
// every source whose pixels are not kept) while the build waits to run again, as a display switch does.
class TSwitchingTexture : public TSurfaceTexture {
 public:
  enum TStep { kLoad, kPage, kCopy };
  TSwitchingTexture(TStep step, bool reset) : step_(step), reset_(reset) {}

  // A surface texture is being made: on the loader thread, after the sources loaded, that is the page.
  void OnNewTexture() {
    if (step_ == kPage && TLoader::GetInstance()->IsLoaderThread()) InChange([] { return true; });
  }

  bool DoLoad() override {
    if (step_ != kLoad) return TSurfaceTexture::DoLoad();
    return InChange([&] { return TSurfaceTexture::DoLoad(); });
  }
  bool CopyTo(int x, int y, const TRect* sourceRect, std::shared_ptr<TTexture> destination) override {
    if (step_ != kCopy) return TSurfaceTexture::CopyTo(x, y, sourceRect, std::move(destination));
    return InChange([&] { return TSurfaceTexture::CopyTo(x, y, sourceRect, std::move(destination)); });
  }

  // With a reset: waits until the change has met the build (the five minutes guard against a hang).
  bool WaitForTheChange() const {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!changeBegun_.load() && std::chrono::steady_clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return changeBegun_.load();
  }

 private:
  // The first call only: the build that comes after the change goes through.
  bool InChange(const std::function<bool()>& work) {
    if (switched_.exchange(true)) return work();
    TLoader& loader = *TLoader::GetInstance();
    loader.BeginAbortAndRequeue();
    const bool done = work();
    if (reset_)
      changeBegun_.store(true);
    else
      loader.EndAbortAndRequeue();
    return done;
  }

  TStep step_;
  bool reset_;
  std::atomic<bool> switched_{false};
  std::atomic<bool> changeBegun_{false};
};

TEST_F(TextureAtlasTest, ADisplayChangeDuringTheBuildLeavesEveryEntryShowingItsSource) {
  struct TCase {
    const char* name;
    TSwitchingTexture::TStep step;
    bool reset;
  };
  const TCase cases[] = {
      {"while a source loads", TSwitchingTexture::kLoad, false},
      {"while a source is copied", TSwitchingTexture::kCopy, false},
      {"while the last source loads, with a reset before the build runs again", TSwitchingTexture::kLoad, true},
      {"after the sources are packed, as the page is made, with a reset before the build runs again",
       TSwitchingTexture::kPage, true},
      {"while the page is filled, with a reset before the build runs again", TSwitchingTexture::kCopy, true},
  };
  int row = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string atlasName = "switched" + std::to_string(row);
    const std::string dir = "img" + std::to_string(row++) + "/";
    UseFiles({{dir + "first.png", PatternPng(1, 20, 20)},
              {dir + "b.png", PatternPng(2, 12, 12)},
              {dir + "c.png", PatternPng(3, 6, 3)}});
    // The largest source is placed first, so the change meets the page's first copy; it is added
    // last, so the change meets the last load, when the others have been loaded. The page grows once,
    // and c.png is turned on the grown page only.
    const TString switchingName = (dir + "first.png?proxyload,slow").c_str();
    auto switching = std::make_shared<TSwitchingTexture>(c.step, c.reset);
    switching->GetData()->SetName(switchingName);
    switching->GetData()->SetFlag(kTexAlphaFromFile, true);
    manager_->RegisterAsset(switchingName, switching, false);

    auto atlas = TTextureAtlas::Create(atlasName.c_str());
    for (const char* name : {"b.png", "c.png", "first.png"}) atlas->AddFile((dir + name).c_str());
    host_.onNewTexture = [switching] { switching->OnNewTexture(); };
    atlas->Load(false);
    if (c.reset) {
      ASSERT_TRUE(switching->WaitForTheChange());
      // The display switch's device loss waits for the build, which gave up; the reset empties the
      // sources and queues their loads behind the build's next run. It restores under the renderer lock,
      // as the platform's reset does: a source's queued load may wake the build's rerun meanwhile, whose
      // device work then waits for the pages to be back.
      TLoader& loader = *TLoader::GetInstance();
      loader.PauseForDeviceLoss();
      manager_->OnDeviceLost();
      loader.ResumeAfterDeviceReset();
      {
        TRendererLock restoring;
        manager_->OnDeviceRestore();
        backEnd_->ResetStateCaches();
      }
      loader.EndAbortAndRequeue();
    }
    WaitForLoad(*atlas);
    host_.onNewTexture = nullptr;

    ASSERT_EQ(atlas->GetLoadState(), TAssetLoadState::kLoaded) << log_.Contents();
    EXPECT_EQ(atlas->GetProxies().size(), 3u);
    const auto expectEveryEntry = [&] {
      for (auto [name, id, w, h] : {std::tuple("first.png", 1, 20, 20), std::tuple("b.png", 2, 12, 12),
                                    std::tuple("c.png", 3, 6, 3)}) {
        SCOPED_TRACE(name);
        auto proxy = FindProxy((dir + name).c_str());
        ASSERT_NE(proxy, nullptr);
        // Its place, turned back when it is stored turned, is its source's size.
        EXPECT_EQ(proxy->GetWidth(), w);
        EXPECT_EQ(proxy->GetHeight(), h);
        EXPECT_EQ(Drawn(*proxy), Pattern(id, w, h));
      }
    };
    expectEveryEntry();
    // The page's kept copy holds them too.
    manager_->OnDeviceLost();
    manager_->OnDeviceRestore();
    backEnd_->ResetStateCaches();
    expectEveryEntry();
  }
}

}  // namespace
}  // namespace TS50
