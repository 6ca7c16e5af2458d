// A renderer over a software device, installed as the application shell installs it: the set-up every
// drawing benchmark shares.
#pragma once

#include "core/base/string.h"
#include "core/render/d3d9/dx_texture_data.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"
#include "sys/video/software/software_device.h"
#include "sys/video/software/software_direct3d.h"

namespace TS50 {

// Creates the software device, installs itself as the host through which the device is reached,
// and then sets up the shared TRenderer for a target of the given size. Callers draw through the
// public renderer pointer and must keep this object alive meanwhile, as its destructor destroys
// that renderer. Since both the renderer instance and the installed host are global, only one of
// these should exist at a time.
class TBenchRenderer final : public TRenderHost {
 public:
  // rasterThreads 0 leaves the adapter's default.
  TBenchRenderer(int width, int height, unsigned rasterThreads = 0) : width_(width), height_(height) {
    video::SoftwareDeviceOptions options;
    options.width = width;
    options.height = height;
    options.backBufferFormat = video::D3DFMT_A8R8G8B8;
    if (rasterThreads != 0) options.adapter.rasterThreads = rasterThreads;
    device = video::CreateSoftwareDevice(options);
    device->GetDirect3D(&direct3d_);
    // device and direct3d_ are filled by now, since the getters hand them out just as they are.
    TRenderHost::Install(this);
    TDxTextureData::SelectTextureFormats(0, video::D3DDEVTYPE_HAL, video::D3DFMT_X8R8G8B8);
    renderer = TRenderer::GetInstance();
    renderer->GetBackEnd().SetTargetSize(width, height);
    renderer->SetOption("initcache", "1");
    renderer->SetOption("width", TString::Format("%d", width));
    renderer->SetOption("height", TString::Format("%d", height));
    renderer->SetViewport(TRect(0, 0, width, height));
    renderer->PushClipRect(TRect(0, 0, width, height));
  }
  ~TBenchRenderer() override {
    // Torn down in reverse: the renderer goes while the host and device still stand, and the COM
    // references are released last.
    TRenderer::DestroyInstance();
    TRenderHost::Install(nullptr);
    direct3d_->Release();
    device->Release();
  }
  TBenchRenderer(const TBenchRenderer&) = delete;
  TBenchRenderer& operator=(const TBenchRenderer&) = delete;

  video::IDirect3DDevice9* GetDevice() override { return device; }
  video::IDirect3D9* GetDirect3D() override { return direct3d_; }
  TRect GetRootWindowRect() override { return TRect(0, 0, width_, height_); }

  video::SoftwareDevice* device = nullptr;
  TRenderer* renderer = nullptr;

 private:
  int width_;
  int height_;
  video::IDirect3D9* direct3d_ = nullptr;
};

}  // namespace TS50
