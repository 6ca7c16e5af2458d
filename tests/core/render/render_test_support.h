// Fixtures for renderer tests: a host that hands out a software device behind a recording device,
// small textures over device textures, and a renderer set up as the shell sets it up.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/settings.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"
#include "core/render/renderer_state.h"
#include "core/render/texture_data.h"
#include "core/render/texture_tracker.h"
#include "sys/video/software/software_device.h"
#include "sys/video/software/software_direct3d.h"
#include "sys/video/surface_pixels.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_device.h"

namespace TS50 {

// A host whose every answer a test can set.
class TTestRenderHost : public TRenderHost {
 public:
  video::IDirect3DDevice9* device = nullptr;
  video::IDirect3D9* direct3d = nullptr;
  TString adapterDescription;
  TPoint letterboxOffset;
  bool hosted = false;
  float viewportScale = 1.0f;
  TPoint windowSize;
  TPoint cursor;
  TDisplayModeInfo displayMode;
  int timer = 0;
  int outOfVideoMemoryCalls = 0;
  TRect rootWindowRect;
  // Called on the thread that makes a surface texture, before its data is made; a test may make a
  // display change meet that moment.
  std::function<void()> onNewTexture;

  video::IDirect3DDevice9* GetDevice() override { return device; }
  video::IDirect3D9* GetDirect3D() override { return direct3d; }
  TString GetAdapterDescription() override { return adapterDescription; }
  TPoint GetLetterboxOffset() override { return letterboxOffset; }
  bool GetViewportScale(float* scale) override {
    *scale = viewportScale;
    return hosted;
  }
  void SetViewportScale(float scale) override { viewportScale = scale; }
  TPoint GetWindowSize() override { return windowSize; }
  TPoint GetCursorClientPos() override { return cursor; }
  TDisplayModeInfo GetDisplayMode() override { return displayMode; }
  int GetTimer() override { return timer; }
  void OnOutOfVideoMemory() override { ++outOfVideoMemoryCalls; }
  TRect GetRootWindowRect() override { return rootWindowRect; }
  std::unique_ptr<TTextureData> CreateTextureData() override {
    if (onNewTexture) onNewTexture();
    return nullptr;  // the default back end
  }
};

// Texture data over a device texture the test made (or none).
class TTestTextureData final : public TTextureData {
 public:
  explicit TTestTextureData(video::IDirect3DTexture9* texture) : texture_(texture) {}
  ~TTestTextureData() override { Release(); }

  void Release() override {
    if (texture_) texture_->Release();
    texture_ = nullptr;
  }
  void Restore() override {}
  bool Upload(int, int, const uint32_t*) override { return false; }
  bool Create(int, int, bool) override { return false; }
  bool CopyTo(int, int, const TRect*, const std::shared_ptr<TSurfaceTexture>&) override { return false; }
  void Clear() override {}
  bool Lock(uint32_t** pixels, int* pitch, TLockMode) override {
    video::D3DLOCKED_RECT locked{};
    if (!texture_ || video::FAILED(texture_->LockRect(0, &locked, nullptr, 0))) return false;
    *pixels = static_cast<uint32_t*>(locked.pBits);
    *pitch = locked.Pitch / 4;
    return true;
  }
  void Unlock() override { texture_->UnlockRect(0); }
  video::IDirect3DTexture9* GetDeviceTexture() const override { return texture_; }

 private:
  video::IDirect3DTexture9* texture_;
};

// A texture that owns test texture data, standing in for surface textures.
class TTestTexture : public TTexture {
 public:
  TS50_ASSET_KIND(TTestTexture, TTexture)

  // Data of the given image and allocated sizes over texture (which may be null); loaded.
  template <class T = TTestTexture>
  static std::shared_ptr<T> Make(video::IDirect3DTexture9* texture, int width, int height, int allocatedWidth,
                                 int allocatedHeight, uint8_t flags = 0) {
    auto result = std::make_shared<T>();
    result->data_ = std::make_unique<TTestTextureData>(texture);
    result->data_->SetImageSize(width, height);
    result->data_->SetAllocatedSize(allocatedWidth, allocatedHeight);
    for (uint8_t bit = 1; bit != 0; bit = static_cast<uint8_t>(bit << 1))
      if (flags & bit) result->data_->SetFlag(static_cast<TTextureFlag>(bit), true);
    result->SetLoadState(TAssetLoadState::kLoaded);
    return result;
  }

  bool CopyTo(int, int, const TRect*, std::shared_ptr<TTexture>) override { return false; }
  bool Lock(uint32_t** pixels, int* pitch, TLockMode mode) override { return data_->Lock(pixels, pitch, mode); }
  void Unlock() override { data_->Unlock(); }
  int GetWidth() override { return data_->GetImageWidth(); }
  int GetHeight() override { return data_->GetImageHeight(); }
  TString GetName() override { return TString(); }
  bool IsSlow() override { return data_->HasFlag(kTexSlow); }
  bool IsRenderTarget() override { return data_->HasFlag(kTexRenderTarget); }
  bool HasAlpha() override { return data_->HasFlag(kTexAlpha); }
  void Clear() override {}
  bool Save(const TString&, float) override { return false; }
  bool GetUVTransform(TUVTransform*, bool*) override { return false; }
  TTextureData* GetData() override { return data_.get(); }

 private:
  std::unique_ptr<TTestTextureData> data_;
};

// An animated texture showing one of its frames.
class TTestAnimatedTexture : public TTestTexture {
 public:
  std::shared_ptr<TTexture> frame;
  std::shared_ptr<TTexture> GetCurrentFrame() override { return frame; }
};

struct TRenderFixtureOptions {
  int width = 64;
  int height = 64;
  video::D3DFORMAT backBufferFormat = video::D3DFMT_A8R8G8B8;
  video::UINT maxPrimitiveCount = 0xFFFFF;
  std::string adapterDescription = "Software Rasteriser";
};

// A renderer over a recording software device, with the target size, the logical size, the draw
// cache and the viewport set as the shell sets them. The debug log goes to a temporary folder.
class TRenderFixture : public ::testing::Test {
 protected:
  explicit TRenderFixture(const TRenderFixtureOptions& options = {}) : options_(options) {}

  void SetUp() override {
    ResetSettings();
    video::SoftwareDeviceOptions deviceOptions;
    deviceOptions.width = static_cast<video::UINT>(options_.width);
    deviceOptions.height = static_cast<video::UINT>(options_.height);
    deviceOptions.backBufferFormat = options_.backBufferFormat;
    deviceOptions.autoDepthStencil = true;
    deviceOptions.adapter.maxPrimitiveCount = options_.maxPrimitiveCount;
    deviceOptions.adapter.description = options_.adapterDescription;
    software_ = video::CreateSoftwareDevice(deviceOptions);
    ASSERT_NE(software_, nullptr);
    recording_ = new video::RecordingDevice(software_);
    software_->GetDirect3D(&host_.direct3d);
    host_.device = recording_;
    host_.adapterDescription = options_.adapterDescription.c_str();
    host_.rootWindowRect = TRect(0, 0, options_.width, options_.height);
    TRenderHost::Install(&host_);

    renderer_ = TRenderer::GetInstance();
    backEnd_ = &renderer_->GetBackEnd();
    backEnd_->SetTargetSize(options_.width, options_.height);
    renderer_->SetOption("initcache", "1");
    renderer_->SetOption("width", TString::Format("%d", options_.width));
    renderer_->SetOption("height", TString::Format("%d", options_.height));
    renderer_->SetViewport(TRect(0, 0, options_.width, options_.height));
    renderer_->PushClipRect(TRect(0, 0, options_.width, options_.height));
    recording_->ClearCalls();
  }

  void TearDown() override {
    TRenderer::DestroyInstance();
    TRenderHost::Install(nullptr);
    textures_.clear();
    if (host_.direct3d) host_.direct3d->Release();
    if (recording_) recording_->Release();
    if (software_) software_->Release();
    ResetSettings();
  }

  // A managed A8R8G8B8 texture of texels (width x height, top row first), wrapped as a texture.
  std::shared_ptr<TTestTexture> MakeTexture(int width, int height, const std::vector<uint32_t>& texels,
                                            uint8_t flags = kTexAlpha) {
    video::IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(video::D3D_OK, software_->CreateTexture(width, height, 1, 0, video::D3DFMT_A8R8G8B8,
                                                      video::D3DPOOL_MANAGED, &texture, nullptr));
    video::D3DLOCKED_RECT locked{};
    EXPECT_EQ(video::D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = texels[static_cast<size_t>(y * width + x)];
    texture->UnlockRect(0);
    auto result = TTestTexture::Make(texture, width, height, width, height, flags);
    textures_.push_back(result);
    return result;
  }

  // A render-target texture (default pool, A8R8G8B8).
  std::shared_ptr<TTestTexture> MakeRenderTarget(int width, int height) {
    video::IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(video::D3D_OK, software_->CreateTexture(width, height, 1, video::D3DUSAGE_RENDERTARGET,
                                                      video::D3DFMT_A8R8G8B8, video::D3DPOOL_DEFAULT, &texture,
                                                      nullptr));
    auto result = TTestTexture::Make(texture, width, height, width, height, kTexRenderTarget | kTexAlpha);
    textures_.push_back(result);
    return result;
  }

  // A frame with a 2D block in it, as the game draws; false when either does not begin.
  [[nodiscard]] bool Begin2dFrame() { return renderer_->BeginDraw() && renderer_->Begin2d(); }
  void End2dFrame() {
    renderer_->End2d();
    renderer_->EndDraw();
  }

  // Clears the back buffer to colour (outside any frame).
  void ClearScreen(uint32_t colour) {
    software_->Clear(0, nullptr, video::D3DCLEAR_TARGET | video::D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
  }
  std::vector<uint32_t> Pixels() { return video::ReadBackBufferPixels(software_); }
  // The pixels of a texture's top level (a render target's, say), row after row.
  std::vector<uint32_t> TexturePixels(TTexture& texture) {
    std::vector<uint32_t> pixels;
    video::IDirect3DSurface9* surface = nullptr;
    EXPECT_EQ(video::D3D_OK, texture.GetData()->GetDeviceTexture()->GetSurfaceLevel(0, &surface));
    if (surface == nullptr) return pixels;
    EXPECT_TRUE(video::ReadSurfacePixels(software_, surface, &pixels));
    surface->Release();
    return pixels;
  }
  uint32_t PixelAt(int x, int y) { return Pixels()[static_cast<size_t>(y * options_.width + x)]; }

  // Every screen pixel: inside area the colour `inside` gives for it, elsewhere outside.
  void ExpectScreen(const TRect& area, const std::function<uint32_t(int x, int y)>& inside, uint32_t outside) {
    const std::vector<uint32_t> pixels = Pixels();
    for (int y = 0; y < options_.height; ++y) {
      for (int x = 0; x < options_.width; ++x) {
        ASSERT_EQ(pixels[static_cast<size_t>(y * options_.width + x)],
                  area.Contains(TPoint(x, y)) ? inside(x, y) : outside)
            << x << "," << y;
      }
    }
  }
  void ExpectScreen(const TRect& area, uint32_t inside, uint32_t outside) {
    ExpectScreen(area, [inside](int, int) { return inside; }, outside);
  }

  // A 2D quad fan with the given corners and colour, texture coordinates 0..1.
  static std::vector<TColorVertex> QuadFan(float left, float top, float right, float bottom,
                                           uint32_t colour = 0xFFFFFFFFu) {
    return {{left, top, 0.1f, colour, 0.0f, 0.0f},
            {right, top, 0.1f, colour, 1.0f, 0.0f},
            {right, bottom, 0.1f, colour, 1.0f, 1.0f},
            {left, bottom, 0.1f, colour, 0.0f, 1.0f}};
  }
  void DrawQuad(const std::vector<TColorVertex>& fan) {
    renderer_->DrawVertices(kTriangleFan, TVertexArray::From2dVertices(fan.data(), 4));
  }

  // Recorded draw calls, indexed or not.
  size_t DrawCalls() const {
    return recording_->CountCalls("DrawPrimitiveUP") + recording_->CountCalls("DrawIndexedPrimitiveUP");
  }

  // The names of the recorded calls, in order.
  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    for (const auto& call : recording_->Calls()) names.push_back(call.name);
    return names;
  }

  TRenderFixtureOptions options_;
  TLogCapture log_;
  TTestRenderHost host_;
  video::SoftwareDevice* software_ = nullptr;
  video::RecordingDevice* recording_ = nullptr;
  TRenderer* renderer_ = nullptr;
  TRendererImpl* backEnd_ = nullptr;
  std::vector<std::shared_ptr<TTestTexture>> textures_;
};

}  // namespace TS50
