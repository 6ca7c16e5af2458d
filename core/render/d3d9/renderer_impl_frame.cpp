// Scenes, screen capture and render-target passes.
#include <algorithm>
#include <vector>

#include "core/base/log.h"
#include "core/render/d3d9/device_errors.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"
#include "core/render/texture.h"
#include "core/render/texture_data.h"
#include "sys/video/d3d_results.h"

namespace TS50 {

using namespace video;

namespace {

// Both formats keep red, green and blue in the same bits and differ only in whether the top byte
// holds alpha, so one copy loop serves both.
bool IsArgb32(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }

}  // namespace

// True means a scene is open and must be closed with EndDraw; after false there is none to close.
bool TRendererImpl::BeginDraw() {
  IDirect3DDevice9* device = Device();
  if (!device || deviceLossSeen_) return false;
  const HRESULT result = device->BeginScene();
  if (SUCCEEDED(result)) return true;
  if (result == D3DERR_DEVICELOST) {
    DebugLog("TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene");
    // From now on BeginDraw and the draw methods return early, until the kDeviceReset event clears
    // the flag.
    deviceLossSeen_ = true;
    return false;
  }
  ReportDeviceError(result);
  return false;
}

void TRendererImpl::EndDraw() {
  IDirect3DDevice9* device = Device();
  if (!device) return;
  CheckDeviceCall(device->EndScene());
  // The capture waits for the end of the scene, so that it reads a finished picture.
  if (owner_.GetCaptureTexture()) CaptureScreen();
}

// Copies the back buffer to system memory, from there to a pixel array, and then into the capture
// texture. The array sits between them because the two surfaces can differ in size, pitch and
// alpha.
void TRendererImpl::CaptureScreen() {
  IDirect3DDevice9* device = Device();
  const std::shared_ptr<TTexture> capture = owner_.GetCaptureTexture();
  IDirect3DTexture9* captureTexture = DeviceTextureOf(capture.get());
  IDirect3DSurface9* captureSurface = nullptr;
  if (!captureTexture || FAILED(captureTexture->GetSurfaceLevel(0, &captureSurface))) {
    // The capture stays pending and is tried again at the next end of frame.
    DebugLog("Error getting the DX surface for a capture texture!");
    return;
  }

  IDirect3DSurface9* backBuffer = nullptr;
  const HRESULT result = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
  if (FAILED(result)) {
    // Unlike the early returns, this path reaches the end of the method, so the request is dropped
    // and not tried again.
    ReportDeviceError(result);
    DebugLog("Failed to get a back buffer surface from DirectX");
  } else {
    D3DSURFACE_DESC backDesc{};
    CheckDeviceCall(backBuffer->GetDesc(&backDesc));
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData copies only into a system-memory surface of the same size and format,
    // hence the values from the back buffer's description.
    if (!CheckDeviceCall(device->CreateOffscreenPlainSurface(backDesc.Width, backDesc.Height, backDesc.Format,
                                                            D3DPOOL_SYSTEMMEM, &copy, nullptr))) {
      // Both surfaces held so far are released, and the capture request stays set for the next end
      // of frame.
      backBuffer->Release();
      captureSurface->Release();
      return;
    }
    CheckDeviceCall(device->GetRenderTargetData(backBuffer, copy));
    backBuffer->Release();

    // The game's area starts at the letterbox offset of the back buffer; the copy stays inside
    // both the back buffer and the capture.
    const int width = std::max(0, capture->GetWidth());
    const int height = std::max(0, capture->GetHeight());
    // Zero-filled, so parts of the capture that the back buffer does not reach come out as
    // transparent black.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    D3DLOCKED_RECT locked{};
    if (CheckDeviceCall(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      if (IsArgb32(backDesc.Format)) {
        const TPoint offset = TRenderHost::Get().GetLetterboxOffset();
        // With a back buffer 768 high, an offset of 84 and a capture 600 high, 684 rows are
        // available and 600 are copied. A result of zero or less makes the loop copy nothing.
        const int rows = std::min(height, static_cast<int>(backDesc.Height) - offset.y);
        const int columns = std::min(width, static_cast<int>(backDesc.Width) - offset.x);
        // The top byte of an X8R8G8B8 pixel has no defined value, so it is forced to full alpha;
        // A8R8G8B8 keeps its own.
        const uint32_t opaque = backDesc.Format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        for (int y = 0; y < rows; ++y) {
          // Pitch is in bytes and can be larger than the row's pixels, so rows are found through a
          // byte pointer.
          const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                              static_cast<size_t>(y + offset.y) * locked.Pitch);
          for (int x = 0; x < columns; ++x) pixels[static_cast<size_t>(y) * width + x] = row[x + offset.x] | opaque;
        }
      } else {
        DebugLog(TString::Format("Screen capture cannot read back-buffer format %d", static_cast<int>(backDesc.Format)));
      }
      CheckDeviceCall(copy->UnlockRect());
    }
    copy->Release();

    D3DSURFACE_DESC captureDesc{};
    CheckDeviceCall(captureSurface->GetDesc(&captureDesc));
    if (!IsArgb32(captureDesc.Format)) {
      DebugLog(TString::Format("Screen capture cannot write texture format %d", static_cast<int>(captureDesc.Format)));
    } else if (CheckDeviceCall(captureSurface->LockRect(&locked, nullptr, 0))) {
      // The surface can be larger or smaller than the texture's stated size. The smaller one
      // counts, while rows in the array always stay width pixels apart.
      const int rows = std::min(height, static_cast<int>(captureDesc.Height));
      const int columns = std::min(width, static_cast<int>(captureDesc.Width));
      for (int y = 0; y < rows; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch);
        std::copy_n(pixels.data() + static_cast<size_t>(y) * width, columns, row);
      }
      CheckDeviceCall(captureSurface->UnlockRect());
    }
  }
  captureSurface->Release();
  // A capture happens once: the request is cleared here, also when a format could not be read or
  // written.
  owner_.SetCaptureTexture(nullptr);
}

// True means that the target is set and a scene is open, to be closed with EndRenderTarget. There
// is only one place for the saved target and its rectangle, so a pass must end before another
// begins.
bool TRendererImpl::BeginRenderTarget(const std::shared_ptr<TTexture>& texture) {
  TTextureData* data = texture ? texture->GetData() : nullptr;
  if (!data || !data->HasFlag(kTexRenderTarget)) return false;
  IDirect3DDevice9* device = Device();
  if (!device) {
    DebugLog("BeginRenderTarget called with no D3D device active.");
    return false;
  }
  ReleaseAndClear(&savedRenderTarget_);
  if (!CheckDeviceCall(device->GetRenderTarget(0, &savedRenderTarget_))) return false;
  IDirect3DTexture9* deviceTexture = data->GetDeviceTexture();
  IDirect3DSurface9* surface = nullptr;
  // A texture without a device object is given an error code, so that it takes the same way out as
  // a failed call.
  const HRESULT surfaceResult = deviceTexture ? deviceTexture->GetSurfaceLevel(0, &surface) : D3DERR_INVALIDCALL;
  if (!CheckDeviceCall(surfaceResult)) {
    ReleaseAndClear(&savedRenderTarget_);
    return false;
  }

  const int width = texture->GetWidth();
  const int height = texture->GetHeight();
  // From here on a failure has to go through RestoreScreenTarget, which undoes the rectangle, the
  // flag and the pushed viewport together.
  savedTargetRect_ = targetRect_;
  targetRect_ = TRect(0, 0, width, height);
  renderTargetActive_ = true;
  owner_.PushViewport(TRect(0, 0, width, height));

  // A target larger than the screen, or a multisampled screen, needs a depth buffer of its own.
  if (data->GetAllocatedWidth() > savedTargetRect_.Width() || data->GetAllocatedHeight() > savedTargetRect_.Height() ||
      TRenderHost::Get().GetDisplayMode().multisample != 0) {
    // The flag is separate from the pointer because the device may have had no depth buffer; a
    // null one is then what gets restored.
    depthSurfaceSwapped_ = true;
    ReleaseAndClear(&savedDepthSurface_);
    device->GetDepthStencilSurface(&savedDepthSurface_);
    IDirect3DSurface9* depth = nullptr;
    const UINT depthWidth = static_cast<UINT>(data->GetAllocatedWidth());
    const UINT depthHeight = static_cast<UINT>(data->GetAllocatedHeight());
    HRESULT created = device->CreateDepthStencilSurface(depthWidth, depthHeight, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0,
                                                        TRUE, &depth, nullptr);
    // The 16-bit depth format is tried first, and the 32-bit one only if the device refuses it.
    if (FAILED(created))
      created = device->CreateDepthStencilSurface(depthWidth, depthHeight, D3DFMT_D32, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                  &depth, nullptr);
    if (CheckDeviceCall(created)) {
      CheckDeviceCall(device->SetDepthStencilSurface(depth));
      // The device holds its own reference while the surface is set, so the local one can go.
      depth->Release();
    }
  }

  const bool switched = CheckDeviceCall(device->SetRenderTarget(0, surface));
  surface->Release();
  if (switched) {
    // SetRenderTarget resets the device's viewport to the whole surface, so ours is set after it.
    owner_.SetViewport(TRect(0, 0, width, height));
    if (BeginDraw()) return true;
  }
  // Nothing of the pass may stay behind: the caller never ends a pass that did not begin.
  RestoreScreenTarget();
  return false;
}

void TRendererImpl::EndRenderTarget() {
  if (!Device()) {
    DebugLog("EndRenderTarget called with no D3D device active.");
    return;
  }
  // The scene is closed while the texture is still the target; only then is the screen put back.
  EndDraw();
  RestoreScreenTarget();
}

// Serves both the end of a pass and a failed start, so it restores only the surfaces that were
// really saved.
void TRendererImpl::RestoreScreenTarget() {
  IDirect3DDevice9* device = Device();
  if (depthSurfaceSwapped_) {
    CheckDeviceCall(device->SetDepthStencilSurface(savedDepthSurface_));
    ReleaseAndClear(&savedDepthSurface_);
    depthSurfaceSwapped_ = false;
  }
  // The saved target is null if a device event released it during the pass. The rectangle, flag
  // and viewport are still restored, which keeps each push matched by a pop.
  if (savedRenderTarget_) CheckDeviceCall(device->SetRenderTarget(0, savedRenderTarget_));
  ReleaseAndClear(&savedRenderTarget_);
  targetRect_ = savedTargetRect_;
  renderTargetActive_ = false;
  owner_.PopViewport();
}

// OnDeviceEvent calls this at a loss, among other events, because a device cannot be reset while a
// reference to such a surface is held.
void TRendererImpl::ReleaseSavedTarget() { ReleaseAndClear(&savedRenderTarget_); }

}  // namespace TS50
