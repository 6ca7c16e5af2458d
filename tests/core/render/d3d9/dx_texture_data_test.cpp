// Texture data over the software device: formats, rounding, conversions, locks, read-back, restore.
#include "core/render/d3d9/dx_texture_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/render/renderer.h"
#include "core/render/surface_texture.h"
#include "tests/core/render/render_test_support.h"
#include "tests/platform/platform_test_fixture.h"

namespace TS50 {
namespace {

using namespace video;

// The format list is what the device says it supports. The two flags set its demands on texture
// size, which is how the tests force padding.
SoftwareAdapterConfig Adapter(std::vector<D3DFORMAT> textureFormats, bool pow2 = false, bool square = false) {
  SoftwareAdapterConfig adapter;
  adapter.textureFormats = std::move(textureFormats);
  adapter.pow2TexturesOnly = pow2;
  adapter.squareTexturesOnly = square;
  return adapter;
}

// A surface's description as the conversions read it.
D3DSURFACE_DESC SurfaceOf(D3DFORMAT format, UINT width, UINT height) {
  // The remaining fields stay zero; a conversion is given just the format and the size.
  D3DSURFACE_DESC description{};
  description.Format = format;
  description.Width = width;
  description.Height = height;
  return description;
}

// Tests that need a device call StartDevice with the adapter they want. The pure conversion tests
// run without one, so the tear-down has to work when nothing was started.
class DxTextureData : public ::testing::Test {
 protected:
  void TearDown() override { StopDevice(); }

  // The renderer goes while its device still exists, and the host is uninstalled before its
  // objects are released. The chosen formats are static and would otherwise carry over into the
  // next test. Pointers are nulled after release, so a test may call this itself and the tear-down
  // may call it again.
  void StopDevice() {
    TRenderer::DestroyInstance();
    TRenderHost::Install(nullptr);
    TDxTextureData::SetTextureFormats({});
    // The Direct3D object and the recorder are released before the software device that the
    // recorder forwards to. The host's device pointer is the same object as the recorder and is
    // not released a second time.
    for (IUnknown** object : {reinterpret_cast<IUnknown**>(&host_.direct3d), reinterpret_cast<IUnknown**>(&recording_),
                              reinterpret_cast<IUnknown**>(&software_)}) {
      if (*object) (*object)->Release();
      *object = nullptr;
    }
  }

  // A software device behind a recording one, installed in the render host, with the texture
  // formats chosen for it.
  void StartDevice(const SoftwareAdapterConfig& adapter = Adapter({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8})) {
    SoftwareDeviceOptions options;
    options.width = 16;
    options.height = 16;
    options.backBufferFormat = D3DFMT_A8R8G8B8;
    options.adapter = adapter;
    software_ = CreateSoftwareDevice(options);
    ASSERT_NE(software_, nullptr);
    // Calls made through the host pass the recorder, which lets tests count them. The tests keep
    // the pointer to the software device too, for work that should not be counted.
    recording_ = new RecordingDevice(software_);
    // The call adds a reference, which StopDevice gives back.
    software_->GetDirect3D(&host_.direct3d);
    host_.device = recording_;
    TRenderHost::Install(&host_);
    // Has to follow the installation, because the choice is made by asking the host's Direct3D
    // object. Textures created afterwards take their format from it.
    TDxTextureData::SelectTextureFormats(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8);
  }

  // Every texel of the device texture (its allocated size), read-only.
  static std::vector<uint32_t> Texels(TDxTextureData& data) {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    // A failed lock gives an empty list, so the caller's comparison fails instead of reading
    // through a null pointer.
    if (!data.Lock(&pixels, &pitch, kLockReadOnly)) return {};
    std::vector<uint32_t> texels;
    // The pitch counts pixels, not bytes, as it is added to a pixel pointer. Going by the
    // allocated size takes in the padding too.
    for (int y = 0; y < data.GetAllocatedHeight(); ++y)
      texels.insert(texels.end(), pixels + y * pitch, pixels + y * pitch + data.GetAllocatedWidth());
    // The texels are copied before this point because the locked pointer is not valid after it.
    data.Unlock();
    return texels;
  }

  // Fills a render target's surface as drawing would.
  void FillRenderTarget(TDxTextureData& data, D3DCOLOR colour) {
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* screen = nullptr;
    ASSERT_EQ(D3D_OK, data.GetDeviceTexture()->GetSurfaceLevel(0, &surface));
    ASSERT_EQ(D3D_OK, software_->GetRenderTarget(0, &screen));
    // Goes to the software device directly, so that these calls stay out of the recorder's counts.
    ASSERT_EQ(D3D_OK, software_->SetRenderTarget(0, surface));
    ASSERT_EQ(D3D_OK, software_->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0));
    // The old target is put back before the references are released; both of the calls that
    // fetched a surface added one.
    ASSERT_EQ(D3D_OK, software_->SetRenderTarget(0, screen));
    surface->Release();
    screen->Release();
  }

  TLogCapture log_;
  TTestRenderHost host_;
  SoftwareDevice* software_ = nullptr;
  RecordingDevice* recording_ = nullptr;
};

TEST_F(DxTextureData, FormatsAreTheFirstSupportedOfEachList) {
  // The order of preference is the selector's own, not the adapter's: in the second case A1R5G5B5
  // wins although A4R4G4B4 is listed before it. The last case has no alpha format, so that entry
  // is unknown and the result false, while the opaque format is still chosen. The render target
  // format does not depend on these lists.
  const struct {
    std::vector<D3DFORMAT> supported;
    TDxTextureData::TFormats expected;
    bool complete;
  } cases[] = {
      {{D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, true},
      {{D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5},
       {D3DFMT_A1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8},
       true},
      {{D3DFMT_X8B8G8R8, D3DFMT_A2R10G10B10}, {D3DFMT_A2R10G10B10, D3DFMT_X8B8G8R8, D3DFMT_A8R8G8B8}, true},
      {{D3DFMT_X8R8G8B8}, {D3DFMT_UNKNOWN, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, false},
  };
  StartDevice();
  for (const auto& c : cases) {
    SoftwareAdapterConfig adapter = Adapter(c.supported);
    IDirect3D9* direct3d = CreateSoftwareDirect3D(adapter);
    host_.direct3d->Release();
    // The host takes over the new object's reference. The last one is released by StopDevice, the
    // earlier ones at the top of each pass.
    host_.direct3d = direct3d;
    EXPECT_EQ(TDxTextureData::SelectTextureFormats(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8), c.complete);
    const TDxTextureData::TFormats chosen = TDxTextureData::GetTextureFormats();
    EXPECT_EQ(chosen.alpha, c.expected.alpha);
    EXPECT_EQ(chosen.opaque, c.expected.opaque);
    EXPECT_EQ(chosen.renderTarget, c.expected.renderTarget);
  }
}

// One pixel into each format and back again.
TEST_F(DxTextureData, ConvertsIntoEveryLayoutAndBack) {
  // One-bit alpha is the top bit: 0x80 stores 1 and reads back as 0x80, while 0x7F stores 0. In
  // A2R10G10B10, red 0x80 becomes 0x200 with its top two bits repeated below, 0x202. Two-bit alpha
  // is not repeated on reading, so 0xFF comes back as 0xC0.
  const struct {
    D3DFORMAT format;
    bool alpha;
    uint32_t pixel;
    uint32_t stored;  // little-endian bytes of the stored texel
    uint32_t extracted;
  } cases[] = {
      {D3DFMT_A8R8G8B8, true, 0x80123456u, 0x80123456u, 0x80123456u},
      {D3DFMT_X8R8G8B8, false, 0x00123456u, 0x00123456u, 0xFF123456u},
      {D3DFMT_A8B8G8R8, true, 0x80123456u, 0x80563412u, 0x80123456u},
      {D3DFMT_X8B8G8R8, false, 0x80123456u, 0x00563412u, 0xFF123456u},
      {D3DFMT_R8G8B8, false, 0x80123456u, 0x123456u, 0xFF123456u},
      // Red field 31, green 32, blue 8; read back with zero low bits.
      {D3DFMT_R5G6B5, false, 0xFFFF8040u, 0xFC08u, 0xFFF88040u},
      {D3DFMT_X1R5G5B5, false, 0xFF00FF00u, 0x03E0u, 0xFF00F800u},
      {D3DFMT_A1R5G5B5, true, 0x80FF0000u, 0xFC00u, 0x80F80000u},
      {D3DFMT_A1R5G5B5, true, 0x7FFF0000u, 0x7C00u, 0x00F80000u},
      {D3DFMT_A4R4G4B4, true, 0xF0A0B0C0u, 0xFABCu, 0xF0A0B0C0u},
      // Without alpha every alpha bit is set, and alpha reads back as 255.
      {D3DFMT_A4R4G4B4, false, 0x00A0B0C0u, 0xFABCu, 0xFFA0B0C0u},
      {D3DFMT_X4R4G4B4, false, 0xFF102030u, 0x0123u, 0xFF102030u},
      // Ten-bit fields repeat the value's top bits below it, so it reads back unchanged.
      {D3DFMT_A2R10G10B10, true, 0xFF804020u, 0xE0240480u, 0xC0804020u},
      {D3DFMT_A2B10G10R10, true, 0x40FF0001u, 0x404003FFu, 0x40FF0001u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format << " pixel " << std::hex << c.pixel);
    // Starts at zero so that the bytes a 16-bit or 24-bit format does not write compare as zero
    // against the stored value.
    uint32_t texel = 0;
    const D3DLOCKED_RECT locked{4, &texel};
    const D3DSURFACE_DESC description = SurfaceOf(c.format, 1, 1);
    ASSERT_TRUE(TDxTextureData::ConvertFromArgb32(locked, description, 1, 1, c.alpha, &c.pixel));
    EXPECT_EQ(texel, c.stored);
    uint32_t extracted = 0;
    // Reads from the texel just written, so the extracted value shows what the round trip through
    // the format loses.
    ASSERT_TRUE(TDxTextureData::ExtractSurface(description, 1, 1, c.alpha, &extracted, locked));
    EXPECT_EQ(extracted, c.extracted);
  }
}

TEST_F(DxTextureData, AFormatWithoutLayoutIsWrittenAsNothingAndCannotBeRead) {
  uint32_t texel = 0x12345678u;
  const uint32_t pixel = 0xFFFFFFFFu;
  const D3DLOCKED_RECT locked{4, &texel};
  // The two directions differ here. Writing reports success and leaves the texel alone, while
  // reading fails and logs the format's number.
  const D3DSURFACE_DESC description = SurfaceOf(D3DFMT_A8R3G3B2, 1, 1);
  EXPECT_TRUE(TDxTextureData::ConvertFromArgb32(locked, description, 1, 1, true, &pixel));
  EXPECT_EQ(texel, 0x12345678u);
  uint32_t extracted = 0;
  EXPECT_FALSE(TDxTextureData::ExtractSurface(description, 1, 1, true, &extracted, locked));
  EXPECT_TRUE(log_.Mentions("ExtractSurface Encountered unknown format: 29"));
}

// A 2 x 1 image in a 4 x 3 surface: one more column and one more row, corner included; nothing further.
TEST_F(DxTextureData, ConversionRepeatsTheLastColumnAndRowOnce) {
  // The filler differs from both image pixels, so a texel that was written by mistake can be told
  // from one left alone.
  std::vector<uint32_t> surface(12, 0xDDDDDDDDu);
  const D3DLOCKED_RECT locked{16, surface.data()};
  const D3DSURFACE_DESC description = SurfaceOf(D3DFMT_A8R8G8B8, 4, 3);
  const uint32_t image[2] = {0xFF000001u, 0xFF000002u};
  ASSERT_TRUE(TDxTextureData::ConvertFromArgb32(locked, description, 2, 1, true, image));
  const uint32_t d = 0xDDDDDDDDu;
  EXPECT_EQ(surface, (std::vector<uint32_t>{image[0], image[1], image[1], d,  //
                                            image[0], image[1], image[1], d,  //
                                            d, d, d, d}));
}

// An image wider than the surface is cropped; its rows still start where the image's rows do.
TEST_F(DxTextureData, ConversionCropsAWiderImage) {
  std::vector<uint32_t> surface(4, 0xDDDDDDDDu);
  const D3DLOCKED_RECT locked{8, surface.data()};
  const D3DSURFACE_DESC description = SurfaceOf(D3DFMT_A8R8G8B8, 2, 2);
  // The pitch of the image is its own width of 3, so the second row starts at 4. Columns 3 and 6
  // are dropped, and with no room left nothing is repeated.
  const uint32_t image[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(TDxTextureData::ConvertFromArgb32(locked, description, 3, 2, true, image));
  EXPECT_EQ(surface, (std::vector<uint32_t>{1, 2, 4, 5}));
}

TEST_F(DxTextureData, SizesAreRoundedAsTheDeviceDemands) {
  // Each side goes up to the next power of two, 100 to 128 and 20 to 32, and a square device then
  // takes the larger for both. A side that is one already stays, as 64 does, but 1 becomes 2. With
  // kTexSlow the size is kept as asked.
  const struct {
    bool pow2;
    bool square;
    uint8_t flags;
    int width, height;
    int allocatedWidth, allocatedHeight;
  } cases[] = {
      {false, false, 0, 100, 20, 100, 20},  {true, false, 0, 100, 20, 128, 32}, {true, true, 0, 100, 20, 128, 128},
      {true, false, kTexSlow, 100, 20, 100, 20}, {true, false, 0, 1, 1, 2, 2},  {true, false, 0, 64, 3, 64, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " pow2 " << c.pow2 << " square " << c.square);
    // Releases the device of the pass before; starting again on top of it would overwrite pointers
    // that still own references. The texture of that pass is already gone, being local to the
    // loop.
    StopDevice();
    StartDevice(Adapter({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, c.pow2, c.square));
    TDxTextureData data;
    // Has to come before Create, which is where the size is settled.
    if (c.flags) data.SetFlag(static_cast<TTextureFlag>(c.flags), true);
    ASSERT_TRUE(data.Create(c.width, c.height, true));
    EXPECT_NE(data.GetDeviceTexture(), nullptr);
    EXPECT_EQ(data.GetImageWidth(), c.width);
    EXPECT_EQ(data.GetImageHeight(), c.height);
    EXPECT_EQ(data.GetAllocatedWidth(), c.allocatedWidth);
    EXPECT_EQ(data.GetAllocatedHeight(), c.allocatedHeight);
  }
}

TEST_F(DxTextureData, APaddedTextureRepeatsItsEdgesIntoThePadding) {
  StartDevice(Adapter({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, true));
  TDxTextureData data;
  data.SetFlag(kTexAlpha, true);
  // The device wants powers of two and at least 2, so the single pixel gets a 2 x 2 texture: one
  // column, one row and a corner of padding.
  ASSERT_TRUE(data.Create(1, 1, true));
  const uint32_t pixel = 0x80402010u;
  ASSERT_TRUE(data.Upload(1, 1, &pixel));
  // Four equal texels mean that the upload filled the padding from the pixel, corner included.
  EXPECT_EQ(Texels(data), std::vector<uint32_t>(4, pixel));
}

TEST_F(DxTextureData, LocksConvertOtherFormatsBothWays) {
  // With R5G6B5 as the sole format, each lock has to go through a buffer of 32-bit pixels instead
  // of the texture's own memory.
  StartDevice(Adapter({D3DFMT_R5G6B5}));
  TDxTextureData data;
  ASSERT_TRUE(data.Create(2, 1, true));
  uint32_t* pixels = nullptr;
  int pitch = 0;
  // 3 is not a lock mode, and the refusal must leave the texture free for the lock that follows.
  EXPECT_FALSE(data.Lock(&pixels, &pitch, static_cast<TLockMode>(3)));

  ASSERT_TRUE(data.Lock(&pixels, &pitch, kLockReadWrite));
  // Two pixels, not the eight bytes they take.
  EXPECT_EQ(pitch, 2);
  EXPECT_EQ(pixels[0], 0xFF000000u);  // cleared, opaque
  pixels[0] = 0xFFFF8040u;
  pixels[1] = 0xFF0000FFu;
  data.Unlock();
  // Unlock stored the pixels in 16 bits, so the low bits are gone: green 0x80 survives, while blue
  // 0xFF becomes 31 and reads back as 0xF8.
  EXPECT_EQ(Texels(data), (std::vector<uint32_t>{0xFFF88040u, 0xFF0000F8u}));

  // Writes through a read-only lock are dropped.
  ASSERT_TRUE(data.Lock(&pixels, &pitch, kLockReadOnly));
  pixels[0] = 0xFFFFFFFFu;
  data.Unlock();
  EXPECT_EQ(Texels(data)[0], 0xFFF88040u);

  // A discarding lock starts from nothing.
  ASSERT_TRUE(data.Lock(&pixels, &pitch, kLockDiscard));
  // The existing texel is not converted for this mode; a read would have given an opaque pixel and
  // not zero.
  EXPECT_EQ(pixels[0], 0u);
  data.Unlock();
}

// A second lock (a copy onto itself, a clear while locked) must not free the pixels the first handed out.
TEST_F(DxTextureData, AConvertingLockIsHeldUntilUnlock) {
  StartDevice(Adapter({D3DFMT_R5G6B5}));
  TDxTextureData data;
  ASSERT_TRUE(data.Create(2, 1, true));
  uint32_t* pixels = nullptr;
  int pitch = 0;
  ASSERT_TRUE(data.Lock(&pixels, &pitch, kLockReadWrite));
  uint32_t* second = nullptr;
  // Refusing here keeps the first lock's buffer alive, so the write through it further down is
  // still valid.
  EXPECT_FALSE(data.Lock(&second, &pitch, kLockReadOnly));
  // Clearing needs a lock of its own, so it fails, logs and changes nothing.
  data.Clear();
  EXPECT_TRUE(log_.Mentions("TDxTextureData::Clear failed to lock"));
  pixels[0] = 0xFFFF8040u;
  data.Unlock();
  // The first pixel shows that the write through the original pointer arrived, and the black
  // second pixel that the first lock's contents were kept.
  EXPECT_EQ(Texels(data), (std::vector<uint32_t>{0xFFF88040u, 0xFF000000u}));
}

TEST_F(DxTextureData, ARenderTargetReadsBackWhatWasRendered) {
  StartDevice();
  TDxTextureData data;
  // The flags are set before Create, which picks the format and the kind of texture by them.
  data.SetFlag(kTexRenderTarget, true);
  data.SetFlag(kTexAlpha, true);
  ASSERT_TRUE(data.Create(4, 4, false));
  FillRenderTarget(data, 0x80112233u);
  EXPECT_EQ(Texels(data), std::vector<uint32_t>(16, 0x80112233u));
  // A second colour shows that each lock fetches the target's current contents, although the
  // surface it copies into is reused.
  FillRenderTarget(data, 0xFF445566u);
  EXPECT_EQ(Texels(data), std::vector<uint32_t>(16, 0xFF445566u));
  // The system-memory copy is made once and kept.
  EXPECT_EQ(recording_->CountCalls("CreateOffscreenPlainSurface"), 1u);
}

// Through a conversion buffer too, a render-target lock never writes into the target.
TEST_F(DxTextureData, ARenderTargetLockThroughAConversionBufferStaysReadOnly) {
  StartDevice();
  // StartDevice chose A8R8G8B8 for targets, which a lock can read as it is. Naming X8R8G8B8 here,
  // before Create, is what forces the conversion buffer.
  TDxTextureData::SetTextureFormats({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8});
  TDxTextureData data;
  data.SetFlag(kTexRenderTarget, true);
  ASSERT_TRUE(data.Create(2, 2, false));
  FillRenderTarget(data, 0xFF112233u);
  uint32_t* pixels = nullptr;
  int pitch = 0;
  ASSERT_TRUE(data.Lock(&pixels, &pitch, kLockReadOnly));
  EXPECT_EQ(pixels[0], 0xFF112233u);
  // Changes the buffer alone. The read at the end must still find the colour that was rendered.
  pixels[0] = 0xFFFFFFFFu;
  data.Unlock();
  EXPECT_FALSE(log_.Mentions("DX Error"));  // no attempt to lock the target itself for writing
  EXPECT_EQ(Texels(data), std::vector<uint32_t>(4, 0xFF112233u));
}

TEST_F(DxTextureData, ClearZeroesTheImage) {
  StartDevice();
  TDxTextureData data;
  // With an opaque format the alpha would read back as 255 even after clearing, so zero texels can
  // be expected only of a texture with alpha.
  data.SetFlag(kTexAlpha, true);
  ASSERT_TRUE(data.Create(2, 2, false));
  const std::vector<uint32_t> image(4, 0xFFFFFFFFu);
  ASSERT_TRUE(data.Upload(2, 2, image.data()));
  data.Clear();
  EXPECT_EQ(Texels(data), std::vector<uint32_t>(4, 0u));
}

// A copy is clipped to both images, (x, y) taking the rectangle's corner; it says whether all of the
// rectangle was copied, so that an atlas keeps no copy of a page with an entry cut.
TEST_F(DxTextureData, ACopyClippedByEitherImageSaysItIsNotWhole) {
  StartDevice();
  TDxTextureData source;
  source.SetFlag(kTexAlpha, true);
  ASSERT_TRUE(source.Create(4, 1, false));
  const std::vector<uint32_t> image = {1, 2, 3, 4};
  ASSERT_TRUE(source.Upload(4, 1, image.data()));
  // In the second case the rectangle's texels 2, 3, 4 aim at columns 1, 2, 3. Column 3 is outside,
  // which leaves 0, 2, 3 and the answer false. In the third, 1 falls on column -1 and is lost, and
  // 2, 3, 4 fill the destination.
  const struct {
    int x;
    std::optional<TRect> rect;
    std::vector<uint32_t> expected;  // the 3 x 1 destination
    bool whole;
  } cases[] = {
      {0, TRect(1, 0, 4, 1), {2, 3, 4}, true},
      {1, TRect(1, 0, 4, 1), {0, 2, 3}, false},  // one column past the destination
      {-1, std::nullopt, {2, 3, 4}, false},      // the whole image, one column before the destination
      {0, TRect(2, 0, 5, 1), {3, 4, 0}, false},  // one column past the source
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    // A new destination for each case, so columns that the copy does not reach read as zero and
    // not as the previous case's pixels.
    const std::shared_ptr<TSurfaceTexture> destination = TSurfaceTexture::Create(3, 1, true, kTextureDefault, true, true);
    ASSERT_NE(destination, nullptr);
    // A null rectangle means the whole source image.
    EXPECT_EQ(source.CopyTo(c.x, 0, c.rect ? &*c.rect : nullptr, destination), c.whole);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(destination->Lock(&pixels, &pitch, kLockReadOnly));
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 3), c.expected);
    destination->Unlock();
  }
}

TEST_F(DxTextureData, RestoreRebuildsWhatItCanAfterAReset) {
  StartDevice();
  const std::vector<uint32_t> image = {0xFF010203u, 0xFF040506u};

  // Has neither a name nor kept pixels, so there is nothing to refill it from: it comes back at
  // its size in opaque black, and the uploaded image is lost.
  TDxTextureData blank;
  ASSERT_TRUE(blank.Create(2, 1, true));
  ASSERT_TRUE(blank.Upload(2, 1, image.data()));
  TDxTextureData kept;
  kept.SetName("kept.jp2");
  // The kept pixels decide here although the texture has a name as well; without them it would be
  // left to its owner like the one below.
  kept.SetFlag(kTexKeepPixels, true);
  ASSERT_TRUE(kept.Create(2, 1, true));
  TPixelBuffer pixels;
  ASSERT_TRUE(pixels.Allocate(2, 1));
  // Two pixels of 4 bytes each, the whole 2 x 1 image.
  std::memcpy(pixels.Data(), image.data(), 8);
  kept.SetKeptPixels(std::move(pixels));
  TDxTextureData fromFile;
  fromFile.SetName("file.png");
  ASSERT_TRUE(fromFile.Create(2, 1, true));

  // The textures are all released before the first is restored, the order a device reset imposes.
  for (TDxTextureData* data : {&blank, &kept, &fromFile}) data->Release();
  for (TDxTextureData* data : {&blank, &kept, &fromFile}) data->Restore();
  EXPECT_EQ(Texels(blank), std::vector<uint32_t>(2, 0xFF000000u));
  EXPECT_EQ(Texels(kept), image);
  EXPECT_EQ(fromFile.GetDeviceTexture(), nullptr);  // its owner reloads it from the file
}

TEST_F(DxTextureData, AFailedRestoreLogsEverySize) {
  StartDevice(Adapter({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, true));
  TRenderer::GetInstance();
  TDxTextureData data;
  // The width of 3 is rounded to 4 and the height of 2 stays, which gives both sizes in the
  // message below: 3x2 asked for, 4,2 allocated.
  ASSERT_TRUE(data.Create(3, 2, true));
  data.Release();
  // Takes away the formats so that the device texture cannot be made again. It has to wait until
  // after Create, which needs them.
  TDxTextureData::SetTextureFormats({});
  data.Restore();
  // The failure is reported through the log, as the test gets no result from Restore to check.
  EXPECT_TRUE(log_.Mentions("TDxTextureData::Restore: Failed to restore 3x2 texture (4,2)"));
  EXPECT_TRUE(log_.Mentions("DirectX Failure: texture:create"));
  EXPECT_TRUE(log_.Mentions("File .\\dxtexturedata, Line"));
}

}  // namespace
}  // namespace TS50
