// Surface textures from image files: lookup, options, masks, the size limit, and what a loaded
// texture offers (locks, copies, saving, device loss).
#include <gtest/gtest.h>

#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/base/loader_thread.h"
#include "core/base/settings.h"
#include "core/render/image_codecs.h"
#include "core/render/proxy_texture.h"
#include "core/render/renderer_lock.h"
#include "core/render/texture_data.h"
#include "tests/core/render/texture_test_fixture.h"
#include "tests/support/bounded_wait.h"

namespace TS50 {
namespace {

// Loads small images, encoded by the test itself, through the texture lookups and compares the
// pixels that a lock gives back. The usual path is UseFiles to write and index the files, a Get
// with options in the name, then ImagePixels, which also waits for a load still queued. Pixels are
// 32-bit words with alpha in the top byte, then red, green and blue, so the first constant is
// half-transparent red and the second opaque green. The later tests send the asset manager through
// OnDeviceLost and OnDeviceRestore while a loader thread works, so there the order of calls and of
// state checks matters.
constexpr uint32_t kRgba[2] = {0x80FF0000u, 0xFF00FF00u};

// Colour type 2 is truecolour without alpha, three bytes a pixel, so the row holds the pixels 1,
// 2, 3 and 4, 5, 6. They load as 0xFF010203 and 0xFF040506.
std::string RgbPng() {
  TPngImage image;
  image.width = 2;
  image.height = 1;
  image.colorType = 2;
  image.rows = {1, 2, 3, 4, 5, 6};
  return EncodePng(image);
}

// A flat 16 x 16 JPEG of (200, 100, 50).
std::string FlatJpeg() {
  // 256 equal pixels, 16 x 16. A flat colour leaves lossy compression little to alter, so a small
  // tolerance is enough when the pixels are compared.
  std::vector<uint8_t> samples;
  for (int i = 0; i < 256; ++i) samples.insert(samples.end(), {200, 100, 50});
  return EncodeJpeg(16, 16, 3, samples, 100);
}

// A mask whose red grows along x; green and blue must not matter.
std::string MaskPng(int size) {
  std::vector<uint32_t> pixels;
  // Column x gets red x * 16, so column 15 gives 240. Sizes above 16 would not keep growing:
  // column 16 gives 256, which no longer fits the red byte and leaves it 0.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pixels.push_back(0xFF000000u | uint32_t(x * 16) << 16 | 0x00ABCDu);
  return EncodeRgbaPng(size, size, pixels);
}

// Compares the three low bytes one by one and ignores alpha. The bytes are made signed before the
// subtraction, so 199 against 200 differs by 1 instead of wrapping round to a huge unsigned
// number.
bool NearColour(uint32_t pixel, uint32_t rgb, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>(pixel >> shift & 0xFF) - static_cast<int>(rgb >> shift & 0xFF)) > tolerance) return false;
  return true;
}

class SurfaceTexture : public TTextureFixture {};

TEST_F(SurfaceTexture, PngAlphaFollowsTheFileUnlessTheNameSaysOtherwise) {
  UseFiles({{"rgba.png", EncodeRgbaPng(2, 1, {kRgba[0], kRgba[1]})}, {"rgb.png", RgbPng()}});
  // The option decides HasAlpha, and dropping alpha also rewrites the pixels: under "?noalpha"
  // 0x80FF0000 becomes 0xFFFF0000. Asking for alpha on a file that has none changes the flag
  // alone, and its pixels stay opaque.
  const struct {
    const char* name;
    bool hasAlpha;
    std::vector<uint32_t> pixels;
  } cases[] = {
      {"rgba.png", true, {kRgba[0], kRgba[1]}},
      {"rgb.png", false, {0xFF010203u, 0xFF040506u}},
      {"rgb.png?alpha", true, {0xFF010203u, 0xFF040506u}},
      {"rgba.png?noalpha", false, {0xFFFF0000u, 0xFF00FF00u}},  // an opaque texture drops the alpha
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With true the load is finished on return, so the state can be checked at once. Lookups with
    // false, further down, come back as kNotLoaded.
    const std::shared_ptr<TSurfaceTexture> texture = TSurfaceTexture::Get(c.name, true);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLoadState(), TAssetLoadState::kLoaded);
    EXPECT_EQ(texture->GetName(), c.name);
    EXPECT_EQ(texture->HasAlpha(), c.hasAlpha);
    EXPECT_EQ(ImagePixels(*texture), c.pixels);
  }
}

TEST_F(SurfaceTexture, AssetManagerNamesBecomeTextures) {
  UseFiles({{"images/rgb.png", RgbPng()}});
  const std::shared_ptr<TAsset> asset = manager_->LoadAsset("images/rgb", true, false);
  const std::shared_ptr<TSurfaceTexture> texture = AssetCast<TSurfaceTexture>(asset);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), 2);
  // Pointers are compared, not contents: the name without an extension and the full file name must
  // both lead to the one cached object instead of loading the file again.
  EXPECT_EQ(TTexture::Get("images/rgb"), texture);
  EXPECT_EQ(TTexture::Find("images/rgb.png"), texture);
}

TEST_F(SurfaceTexture, LookupRefusesWhatIsNotThere) {
  UseFiles({{"rgb.png", RgbPng()}});
  EXPECT_EQ(TSurfaceTexture::Get("missing.png", true), nullptr);
  EXPECT_EQ(TTexture::Get("missing"), nullptr);
  // Another kind of texture cached under the name: the texture lookup finds it, the surface lookup does not.
  const std::shared_ptr<TTexture> target = TTexture::Create(2, 2, true, kTextureDefault);
  // The proxy takes the name of a file that exists, so a lookup that passed over the cached entry
  // would succeed by loading the file. Both expectations below depend on that.
  const std::shared_ptr<TTexture> proxy = TProxyTexture::Create("rgb.png", TRect(0, 0, 1, 1), target, false);
  EXPECT_EQ(TTexture::Get("rgb.png"), proxy);
  EXPECT_EQ(TSurfaceTexture::Get("rgb.png", true), nullptr);
}

TEST_F(SurfaceTexture, NoQueueTexturesStayOutOfTheCacheAndLoadOnFirstUse) {
  UseFiles({{"rgb.png", RgbPng()}});
  const std::shared_ptr<TSurfaceTexture> first = TSurfaceTexture::Get("rgb.png?noqueue", false);
  const std::shared_ptr<TSurfaceTexture> second = TSurfaceTexture::Get("rgb.png?noqueue", false);
  ASSERT_NE(first, nullptr);
  // Without a cache entry to share, two lookups of the same name build two separate objects.
  EXPECT_NE(first, second);
  EXPECT_EQ(manager_->FindAsset("rgb.png?noqueue"), nullptr);
  EXPECT_EQ(first->GetLoadState(), TAssetLoadState::kNotLoaded);
  // Asking for the width is what triggers the load, so the check for kNotLoaded has to stand
  // before it and the check for kLoaded after it.
  EXPECT_EQ(first->GetWidth(), 2);
  EXPECT_EQ(first->GetLoadState(), TAssetLoadState::kLoaded);
}

TEST_F(SurfaceTexture, AJpegTakesItsAlphaFromAMaskPartner) {
  // No option names the mask here. It is found by the image's base name with ".mask.png" added.
  UseFiles({{"a.jpg", FlatJpeg()}, {"a.mask.png", MaskPng(16)}});
  const std::shared_ptr<TSurfaceTexture> masked = TSurfaceTexture::Get("a.jpg", true);
  const std::shared_ptr<TSurfaceTexture> opaque = TSurfaceTexture::Get("a.jpg?noalpha", true);
  ASSERT_NE(masked, nullptr);
  ASSERT_NE(opaque, nullptr);
  EXPECT_TRUE(masked->HasAlpha());
  EXPECT_FALSE(opaque->HasAlpha());
  const std::vector<uint32_t> maskedPixels = ImagePixels(*masked);
  const std::vector<uint32_t> opaquePixels = ImagePixels(*opaque);
  ASSERT_EQ(maskedPixels.size(), 256u);
  ASSERT_EQ(opaquePixels.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    // The mask's red becomes the alpha. Pixel 17 lies in column 1 of its row, so its alpha is 16.
    EXPECT_EQ(maskedPixels[i] >> 24, static_cast<uint32_t>((i % 16) * 16)) << i;
    EXPECT_EQ(opaquePixels[i] >> 24, 0xFFu) << i;
    // Masking must leave the colour as decoded, not multiplied by alpha, so both textures agree in
    // the low 24 bits even in column 0, where the masked alpha is 0.
    EXPECT_EQ(maskedPixels[i] & 0xFFFFFFu, opaquePixels[i] & 0xFFFFFFu) << i;
    EXPECT_TRUE(NearColour(maskedPixels[i], 0xC86432u, 3)) << std::hex << maskedPixels[i];
  }
}

TEST_F(SurfaceTexture, AMaskOfAnotherSizeMergesWhereBothHavePixels) {
  UseFiles({{"b.jpg", FlatJpeg()}, {"m.png", MaskPng(16)}, {"small.png", MaskPng(8)}});
  // The size mismatch is logged as an error, yet the load still succeeds and returns a usable
  // texture.
  const std::shared_ptr<TSurfaceTexture> named = TSurfaceTexture::Get("b.jpg?mask=small.png", true);
  ASSERT_NE(named, nullptr);
  EXPECT_TRUE(named->HasAlpha());
  EXPECT_TRUE(log_.Mentions("ERROR: Attempting to merge two textures that don't have identical dimensions! "
                          "[b.jpg?mask=small.png][]"));
  const std::vector<uint32_t> pixels = ImagePixels(*named);
  ASSERT_EQ(pixels.size(), 256u);
  // The 8 x 8 mask covers the top-left quarter. Pixel (3, 2) takes alpha 48 from it, while (9, 2)
  // lies outside and keeps 0xFF.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(pixels[y * 16 + x] >> 24, x < 8 && y < 8 ? static_cast<uint32_t>(x * 16) : 0xFFu) << x << "," << y;

  // The masked pair is cached under its own key and loads on first use.
  const std::shared_ptr<TSurfaceTexture> pair = TSurfaceTexture::GetMasked("b.jpg", "m.png", false);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->GetLoadState(), TAssetLoadState::kNotLoaded);
  EXPECT_EQ(manager_->FindAsset("b.jpg?mask=m.png"), pair);
  EXPECT_EQ(TTexture::GetMasked("b.jpg", "m.png"), pair);
  // Reading the pixels loads the pair. Index 17 is column 1 of row 1 in an image 16 wide, where
  // the mask's red is 16.
  EXPECT_EQ(ImagePixels(*pair)[17] >> 24, 16u);
  // A mask that was asked for by name and is missing fails the whole lookup; the image is not
  // returned without it.
  EXPECT_EQ(TSurfaceTexture::GetMasked("b.jpg", "missing.png", true), nullptr);
}

TEST_F(SurfaceTexture, OversizedImagesNeedSlowOrAutoslow) {
  TPngImage big;
  big.width = 4096;
  big.height = 16;
  // Colour type 0 is greyscale with one byte a pixel, so the rows need just 4096 * 16 samples. One
  // side over the limit is enough for a refusal, however low the image is.
  big.colorType = 0;
  big.rows.assign(4096 * 16, 7);
  UseFiles({{"big.png", EncodePng(big)}});
  EXPECT_EQ(TSurfaceTexture::Get("big.png", true), nullptr);
  EXPECT_TRUE(log_.Mentions("Texture big.png is 4096x16, larger than 2048"));

  const std::shared_ptr<TSurfaceTexture> slow = TSurfaceTexture::Get("big.png?slow", true);
  ASSERT_NE(slow, nullptr);
  EXPECT_TRUE(slow->IsSlow());

  SetSetting("autoslow", "1");
  // "again" is not an option that changes the load. It only makes a name that has not been looked
  // up yet, so the new setting is met by a fresh load.
  const std::shared_ptr<TSurfaceTexture> automatic = TSurfaceTexture::Get("big.png?again", true);
  ASSERT_NE(automatic, nullptr);
  EXPECT_TRUE(automatic->IsSlow());
  EXPECT_EQ(automatic->GetWidth(), 4096);
  // Memory-only textures are never drawn.
  ASSERT_TRUE(Begin2dFrame());
  automatic->Draw(TDrawParams(TVec2(32, 32), 1.0f, 1.0f, 0));
  End2dFrame();
  EXPECT_EQ(DrawCalls(), 0u);
}

TEST_F(SurfaceTexture, PvrFilesAreRefused) {
  UseFiles({{"t.pvr", "PVR!"}});
  EXPECT_EQ(TSurfaceTexture::Get("t", true), nullptr);
  EXPECT_TRUE(log_.Mentions("PVR textures can not be loaded on devices other than iPhone. Color = t.pvr\tAlpha = "));
}

TEST_F(SurfaceTexture, BlankTexturesAreCachedUnderTheirAddress) {
  const std::shared_ptr<TTexture> texture = TTexture::Create(3, 2, true, kTextureDefault);
  ASSERT_NE(texture, nullptr);
  // The expected name is the object's own address in hexadecimal plus a suffix, which no other
  // living texture can share. The cast gives the argument the width that %llx reads.
  const TString name = TString::Printf("%llx:tex:r", static_cast<unsigned long long>(
                                                         reinterpret_cast<uintptr_t>(texture.get())));
  EXPECT_EQ(manager_->FindAsset(name), texture);
  EXPECT_EQ(texture->GetLoadState(), TAssetLoadState::kLoaded);
  // 3 * 2 pixels, all transparent black: a blank texture starts out cleared.
  EXPECT_EQ(ImagePixels(*texture), std::vector<uint32_t>(6, 0u));
  EXPECT_EQ(TSurfaceTexture::Create(0, 2, true, kTextureDefault, false, true), nullptr);
}

TEST_F(SurfaceTexture, LocksHoldTheRendererMutexAndRefuseWhatTheyMust) {
  const std::shared_ptr<TTexture> texture = TTexture::Create(2, 2, true, kTextureDefault);
  const std::shared_ptr<TTexture> target = TTexture::Create(2, 2, true, kTextureRenderTarget);
  uint32_t* pixels = nullptr;
  int pitch = 0;
  ASSERT_TRUE(texture->Lock(&pixels, &pitch, kLockReadWrite));
  EXPECT_TRUE(texture->IsLocked());
  EXPECT_TRUE(FindRendererMutex()->IsHeldByCurrentThread());
  // A texture that is locked refuses a second lock, even a read-only one from the same thread. The
  // refusal leaves the first lock in force, and a single Unlock then frees the mutex.
  EXPECT_FALSE(texture->Lock(&pixels, &pitch, kLockReadOnly));
  texture->Unlock();
  EXPECT_FALSE(FindRendererMutex()->IsHeldByCurrentThread());

  // A render target can be locked for reading but not for writing. The refused lock must give the
  // mutex back, because the caller has no reason to call Unlock after a failure.
  EXPECT_FALSE(target->Lock(&pixels, &pitch, kLockReadWrite));
  EXPECT_FALSE(FindRendererMutex()->IsHeldByCurrentThread());
  ASSERT_TRUE(target->Lock(&pixels, &pitch, kLockReadOnly));
  target->Unlock();
}

TEST_F(SurfaceTexture, ClearLeavesTransparentBlack) {
  const std::shared_ptr<TTexture> texture = TTexture::Create(2, 2, true, kTextureDefault);
  const std::shared_ptr<TTexture> target = TTexture::Create(2, 2, true, kTextureRenderTarget);
  FillImage(*texture, std::vector<uint32_t>(4, 0xFFFFFFFFu));
  // FillImage needs a read-write lock, which a render target refuses, so the target is painted by
  // the renderer instead.
  renderer_->FillRect(TRect(0, 0, 2, 2), TColor(1, 0, 0, 1), target);
  // Stops here if the target was not painted; otherwise the check after Clear could pass on an
  // image that was blank all along.
  ASSERT_EQ(ImagePixels(*target), std::vector<uint32_t>(4, 0xFFFF0000u));
  for (const std::shared_ptr<TTexture>& cleared : {texture, target}) {
    cleared->Clear();
    EXPECT_EQ(ImagePixels(*cleared), std::vector<uint32_t>(4, 0u));
  }
}

TEST_F(SurfaceTexture, SavedImagesLoadBack) {
  UseFiles({{"rgba.png", EncodeRgbaPng(2, 1, {kRgba[0], kRgba[1]})}});
  const std::shared_ptr<TSurfaceTexture> texture = TSurfaceTexture::Get("rgba.png", true);
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(texture->Save("user:copy.png", 1.0f));
  TPixelBuffer pixels;
  bool transparency = false;
  ASSERT_TRUE(LoadPng("user:copy.png", &pixels, &transparency));
  // PNG is lossless, so the copy must match bit for bit, including the alpha of 0x80. For the JPEG
  // below only the width is compared, since its colours may shift.
  EXPECT_EQ(std::vector<uint32_t>(pixels.Data(), pixels.Data() + 2), std::vector<uint32_t>(kRgba, kRgba + 2));

  ASSERT_TRUE(texture->Save("user:copy.jpg", 0.9f));
  ASSERT_TRUE(LoadJpeg("user:copy.jpg", &pixels));
  EXPECT_EQ(pixels.Width(), 2);

  EXPECT_FALSE(texture->Save("user:copy.bmp", 1.0f));
  EXPECT_TRUE(log_.Mentions("TSurfaceTexture::Save only supports .jpg and .png files"));
  // Neither the two saves that worked nor the refused one may leave the texture locked.
  EXPECT_FALSE(texture->IsLocked());
}

// What is copied is clipped to both images, and the answer says whether the whole rectangle was: an atlas
// keeps no copy of a page with an entry cut.
TEST_F(SurfaceTexture, CopyToClipsToBothImages) {
  const std::shared_ptr<TTexture> source = TTexture::Create(8, 1, true, kTextureDefault);
  FillImage(*source, {1, 2, 3, 4, 5, 6, 7, 8});
  // x is the destination column for the left edge of what is copied, and right edges are
  // exclusive. With x = -5 and no rectangle, source columns 5 to 7 land on 0 to 2, giving 6, 7, 8
  // and an untouched 0. In the second row the rectangle is first cut to columns 0 to 8, and source
  // column 0 still lands on destination column 1: the two columns cut from its left do not push
  // the copy to the right.
  const struct {
    int x;
    std::optional<TRect> rect;
    std::vector<uint32_t> expected;
    bool whole;
  } cases[] = {
      {-5, std::nullopt, {6, 7, 8, 0}, false},          // from source column 5 to destination column 0
      {1, TRect(-2, -1, 100, 9), {0, 1, 2, 3}, false},  // the rectangle is clipped to the source, then the destination
      {2, TRect(3, 0, 5, 1), {0, 0, 4, 5}, true},
      {3, TRect(3, 0, 5, 1), {0, 0, 0, 4}, false},     // one column past the destination
      {0, TRect(4, 0, 8, 1), {5, 6, 7, 8}, true},       // the destination filled exactly
      {0, TRect(6, 0, 9, 1), {7, 8, 0, 0}, false},      // one column past the source
  };
  for (const auto& c : cases) {
    // The cases have no names, so a failure is traced by its index in the table.
    SCOPED_TRACE(&c - cases);
    // A new blank destination for each case, because the expected zeros stand for pixels the copy
    // did not touch.
    const std::shared_ptr<TTexture> destination = TTexture::Create(4, 1, true, kTextureDefault);
    EXPECT_EQ(source->CopyTo(c.x, 0, c.rect ? &*c.rect : nullptr, destination), c.whole);
    EXPECT_EQ(ImagePixels(*destination), c.expected);
  }

  // Not on the main thread inside a frame.
  const std::shared_ptr<TTexture> destination = TTexture::Create(4, 1, true, kTextureDefault);
  ASSERT_TRUE(renderer_->BeginDraw());
  // The refusal must come before any pixel is written; the destination is checked for zeros once
  // the frame has ended.
  EXPECT_FALSE(source->CopyTo(0, 0, nullptr, destination));
  renderer_->EndDraw();
  EXPECT_EQ(ImagePixels(*destination), std::vector<uint32_t>(4, 0u));
}

TEST_F(SurfaceTexture, ADeviceResetRestoresOrReloadsEveryKind) {
  TJpeg2000Fixture jp2{2, 1, false, false, {}};
  // One component each for red, green and blue, with two samples. The first pixel is (10, 20, 30),
  // or 0xFF0A141E, and the second is one higher in each channel, 0xFF0B151F.
  for (int32_t value : {10, 20, 30}) {
    TJpeg2000Component component;
    component.samples = {value, value + 1};
    jp2.components.push_back(component);
  }
  UseFiles({{"rgba.png", EncodeRgbaPng(2, 1, {kRgba[0], kRgba[1]})}, {"kept.jp2", EncodeJpeg2000(jp2)}});
  const std::shared_ptr<TTexture> blank = TTexture::Create(2, 1, true, kTextureDefault);
  // Filled with white so that the zeros expected after the restore show the contents were dropped
  // and not kept.
  FillImage(*blank, {0xFFFFFFFFu, 0xFFFFFFFFu});
  const std::shared_ptr<TSurfaceTexture> kept = TSurfaceTexture::Get("kept.jp2", true);
  const std::shared_ptr<TSurfaceTexture> fromFile = TSurfaceTexture::Get("rgba.png", true);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(fromFile, nullptr);
  const std::vector<uint32_t> keptImage = {0xFF0A141Eu, 0xFF0B151Fu};
  EXPECT_EQ(ImagePixels(*kept), keptImage);

  manager_->OnDeviceLost();
  EXPECT_EQ(fromFile->GetData()->GetDeviceTexture(), nullptr);
  manager_->OnDeviceRestore();
  EXPECT_EQ(ImagePixels(*blank), std::vector<uint32_t>(2, 0u));
  EXPECT_EQ(ImagePixels(*kept), keptImage);
  // The file texture was queued again; using it waits for the reload.
  EXPECT_NE(fromFile->GetLoadState(), TAssetLoadState::kFailed);
  EXPECT_EQ(ImagePixels(*fromFile), std::vector<uint32_t>(kRgba, kRgba + 2));
  // Checked after the pixels were read, because that read waited for the reload; before it the
  // device texture might not exist yet.
  EXPECT_NE(fromFile->GetData()->GetDeviceTexture(), nullptr);
}

// A file's texture that tells when a load of it starts, so that a display switch can meet that load
// in progress.
class TLoadWatchedTexture : public TSurfaceTexture {
 public:
  // Cached and queued as TSurfaceTexture::Get does a file's texture.
  static std::shared_ptr<TLoadWatchedTexture> Queue(const TString& name) {
    auto texture = std::make_shared<TLoadWatchedTexture>();
    // Name, flag and cache entry are set before Load, since the loader thread may enter DoLoad as
    // soon as the texture is queued.
    texture->GetData()->SetName(name);
    texture->GetData()->SetFlag(kTexAlphaFromFile, true);
    TAssetManager::GetInstance()->RegisterAsset(name, texture, false);
    texture->Load(false);
    return texture;
  }

  // Counts the load and wakes waiters before the real work begins, so a waiter meets a load in
  // progress and not a finished one. The mutex is released first; held through the load, it would
  // block LoadsStarted until the load was over.
  bool DoLoad() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++loadsStarted_;
    }
    started_.notify_all();
    return TSurfaceTexture::DoLoad();
  }

  int LoadsStarted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return loadsStarted_;
  }
  // Waits for a total, not for a signal, so a load that started before the wait began still
  // satisfies it. Returns what WaitFor reports.
  bool WaitForLoadsStarted(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return WaitFor(started_, lock, [&] { return loadsStarted_ >= count; },
                   "a load asked for during a display switch to start before the switch ended");
  }

 private:
  std::mutex mutex_;
  std::condition_variable started_;
  // Guarded by mutex_. It only grows and counts reloads as well as first loads, so a caller
  // compares it with an earlier reading.
  int loadsStarted_ = 0;
};

// A display switch as the platform makes one (Alt+Enter), met by a load in progress: the loss pauses
// the loader and releases the device textures; the reset resumes the loader with loads that finish
// meanwhile queued again, and restores the textures under the renderer lock once the loader has
// started loading `loading`, asked for while the display changed.
void SwitchDisplayWhileLoading(TRendererImpl& backEnd, TAssetManager& manager, TLoadWatchedTexture& loading) {
  TLoader& loader = *TLoader::GetInstance();
  backEnd.OnDeviceEvent(kDeviceLost);
  manager.OnDeviceLost();
  // Read before Load is called, so that even a load that starts at once counts towards started +
  // 1.
  const int started = loading.LoadsStarted();
  loading.Load(false);
  loader.BeginAbortAndRequeue();
  backEnd.OnDeviceEvent(kDeviceReset);
  // An expectation and not an assertion: an assertion would return from here and skip the restore
  // and the EndAbortAndRequeue that closes the call above.
  EXPECT_TRUE(loading.WaitForLoadsStarted(started + 1));
  {
    // The inner scope releases the renderer lock before the loader's abort phase is ended.
    TRendererLock lock;
    manager.OnDeviceRestore();
    backEnd.OnDeviceEvent(kDeviceResetComplete);
  }
  loader.EndAbortAndRequeue();
}

TEST_F(SurfaceTexture, DisplaySwitchesWhileABatchLoadsLeaveEveryTextureLoadedAndDrawable) {
  // PNGs, which the restore queues again, and JPEG 2000 images, which it rebuilds from their kept pixels.
  constexpr uint32_t kPngs = 8;
  constexpr int32_t kJpeg2000s = 2;
  constexpr size_t kSwitches = 20;
  std::map<std::string, std::string> files;
  std::map<std::string, std::vector<uint32_t>> expected;
  for (uint32_t i = 0; i < kPngs; ++i) {
    // The index is worked into three of the four pixels, so an image that ended up in the wrong
    // texture would show. Image 3 starts with 0x80030000 and 0xFF00FF03.
    const std::vector<uint32_t> pixels = {0x80000000u | i << 16, 0xFF00FF00u | i, 0x40FFFFFFu, 0xFF000000u | i << 8};
    const std::string name = "batch/image" + std::to_string(i) + ".png";
    files[name] = EncodeRgbaPng(2, 2, pixels);
    expected[name] = pixels;
  }
  for (int32_t i = 0; i < kJpeg2000s; ++i) {
    TJpeg2000Fixture jp2{2, 1, false, false, {}};
    // Each channel has the samples i and channel * 40 + i. For i = 1 the pixels are (1, 1, 1) and
    // (1, 41, 81), the latter being 0xFF012951.
    for (int32_t channel : {0, 1, 2}) jp2.components.push_back({8, false, 1, 1, false, {i, channel * 40 + i}});
    const std::string name = "batch/kept" + std::to_string(i) + ".jp2";
    files[name] = EncodeJpeg2000(jp2);
    expected[name] = {0xFF000000u | uint32_t(i) * 0x010101u, 0xFF000000u | (uint32_t(i) * 0x010101u + 0x002850u)};
  }
  UseFiles(files);

  std::vector<std::pair<std::shared_ptr<TLoadWatchedTexture>, std::string>> batch;
  for (const auto& [name, pixels] : expected) batch.emplace_back(TLoadWatchedTexture::Queue(name.c_str()), name);
  // Twenty switches over ten textures: each one is twice the texture whose load meets the switch,
  // for example the first at i = 0 and i = 10.
  for (size_t i = 0; i < kSwitches; ++i) SwitchDisplayWhileLoading(*backEnd_, *manager_, *batch[i % batch.size()].first);

  for (const auto& [texture, name] : batch) {
    SCOPED_TRACE(name);
    // Reading the image waits for a load still queued.
    EXPECT_EQ(ImagePixels(*texture), expected.at(name));
    EXPECT_EQ(texture->GetLoadState(), TAssetLoadState::kLoaded);
    EXPECT_NE(texture->GetData()->GetDeviceTexture(), nullptr);
  }
}

TEST_F(SurfaceTexture, AReloadThatResizesTheImageGivesBothSizesFromOneLoad) {
  // The sizes differ in both directions, so a width from one load beside a height from the other,
  // such as 2x5, matches neither.
  const TPoint sizes[2] = {{2, 1}, {3, 5}};
  const auto useImage = [&](TPoint size) {
    UseFiles({{"resized.png", EncodeRgbaPng(size.x, size.y, std::vector<uint32_t>(size.x * size.y, kRgba[1]))}});
  };
  useImage(sizes[0]);
  const std::shared_ptr<TSurfaceTexture> texture = TSurfaceTexture::Get("resized.png", true);
  ASSERT_NE(texture, nullptr);
  for (int reload = 1; reload <= 40; ++reload) {
    SCOPED_TRACE(reload);
    const TPoint before = sizes[(reload - 1) % 2];
    const TPoint after = sizes[reload % 2];
    // The file is replaced before the device is lost, so that the reload queued by the restore
    // reads the new size.
    useImage(after);
    manager_->OnDeviceLost();
    manager_->OnDeviceRestore();  // queues the reload on the loader thread
    // Odd reloads go from 2x1 to 3x5 and poll; even ones go back and wait.
    if (reload % 2 == 1) {
      // Read without waiting while the loader writes: every size seen is one load's.
      while (texture->GetLoadState() == TAssetLoadState::kNotLoaded) {
        // Asked of the data and not of the texture, whose own size calls wait for the load and so
        // could not meet it halfway. The loop also ends if the load fails, which the state check
        // below then reports.
        const TPoint seen = texture->GetData()->GetImageSize();
        ASSERT_TRUE(seen == before || seen == after) << seen.x << "x" << seen.y;
      }
    } else {
      // The size through the texture waits for the reload, as a lock does.
      EXPECT_EQ(texture->GetWidth(), after.x);
      EXPECT_EQ(texture->GetHeight(), after.y);
    }
    ASSERT_EQ(texture->GetLoadState(), TAssetLoadState::kLoaded);
    ASSERT_EQ(texture->GetImageSize(), after);
  }
}

}  // namespace
}  // namespace TS50
