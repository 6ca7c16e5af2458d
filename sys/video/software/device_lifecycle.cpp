// Software device: creation, swap chain, scenes, presentation, loss and reset, cursor.
#include <algorithm>
#include <cstring>

#include "sys/video/software/software_device.h"

namespace TS50::video {

namespace {

// Fills in defaults as it checks, so the structure may already be changed when a later check
// fails. Create passes the caller's own structure, while Reset passes a copy.
HRESULT CompletePresentParameters(const SoftwareAdapterConfig& config, D3DPRESENT_PARAMETERS* parameters) {
  if (parameters == nullptr) return D3DERR_INVALIDCALL;
  D3DPRESENT_PARAMETERS& p = *parameters;
  // The default format is offered to windowed devices alone. A full-screen request that leaves the
  // format unknown goes unchanged to the next check.
  if (p.BackBufferFormat == D3DFMT_UNKNOWN && p.Windowed != 0) p.BackBufferFormat = D3DFMT_X8R8G8B8;
  if (!IsRenderableFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
  // There is no window whose size a zero would stand for.
  if (!IsImageSizeAllowed(p.BackBufferWidth, p.BackBufferHeight)) return D3DERR_INVALIDCALL;
  // Counts of 1 to 3 are accepted and 0 means 1, but BuildSwapChain creates a single image
  // whatever the count.
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
  if (p.BackBufferCount > 3) return D3DERR_INVALIDCALL;
  if (p.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
  if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
  if (p.EnableAutoDepthStencil != 0 && !ListsFormat(config.depthFormats, p.AutoDepthStencilFormat)) {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

}  // namespace

// The core can outlive its device, whose destructor clears core.device. A resource that asks for
// its device after that gets an error instead of a dangling pointer. On success the caller owns
// the added reference.
HRESULT GetDeviceOfCore(DeviceCore& core, IDirect3DDevice9** device) {
  CoreLock lock(core.mutex);
  if (device == nullptr || core.device == nullptr) return D3DERR_INVALIDCALL;
  core.device->AddRef();
  *device = core.device;
  return D3D_OK;
}

HRESULT SoftwareDevice::Create(IDirect3D9* direct3d, const SoftwareAdapterConfig& config,
                               D3DPRESENT_PARAMETERS* parameters, SoftwareDevice** device) {
  if (device == nullptr) return D3DERR_INVALIDCALL;
  const HRESULT result = CompletePresentParameters(config, parameters);
  if (FAILED(result)) return result;
  *device = new SoftwareDevice(direct3d, config, *parameters);
  return D3D_OK;
}

SoftwareDevice::SoftwareDevice(IDirect3D9* direct3d, const SoftwareAdapterConfig& config,
                               const D3DPRESENT_PARAMETERS& parameters)
    : RefCountedObject(std::make_shared<DeviceCore>()),
      direct3d_(direct3d),
      config_(config),
      caps_(BuildDeviceCaps(config)) {
  Core().device = this;
  // This reference is held for the device's whole life and given back in the destructor.
  if (direct3d_ != nullptr) direct3d_->AddRef();
  BuildSwapChain(parameters);
  const int threads = ResolveRasterThreads(config.rasterThreads, config.maxRasterThreads);
  if (threads > 1) {
    // About two bands a thread: enough to even out uneven scenes, few enough that a primitive seldom
    // spans several.
    const int bandHeight = std::max<int>(16, static_cast<int>(parameters_.BackBufferHeight) / (threads * 2));
    // With 1080 rows and 4 threads a band is 1080 / 8 = 135 rows high. With 120 rows and 8 threads
    // the division gives 7, which is raised to 16.
    bands_ = std::make_unique<BandedRasteriser>(threads, bandHeight);
    // The core keeps a plain pointer, while bands_ owns the rasteriser. The destructor must clear
    // this pointer before it destroys the bands.
    Core().bands = bands_.get();
  }
}

// The order matters: queued draws hold pointers to pixels of the bound images, so they finish
// before any binding is given up. The core's pointers are cleared because resources may still hold
// the core afterwards.
SoftwareDevice::~SoftwareDevice() {
  Core().FinishDrawing();
  UnbindEverything();
  Core().bands = nullptr;
  bands_.reset();
  Core().device = nullptr;
  if (direct3d_ != nullptr) direct3d_->Release();
}

// The old targets must be unbound before this is called again, as Reset does. The surfaces are
// destroyed here, and the bind calls at the end would otherwise call Unbind on a deleted one.
void SoftwareDevice::BuildSwapChain(const D3DPRESENT_PARAMETERS& parameters) {
  parameters_ = parameters;
  SurfaceDescription back;
  back.format = parameters.BackBufferFormat;
  back.width = parameters.BackBufferWidth;
  back.height = parameters.BackBufferHeight;
  back.usage = D3DUSAGE_RENDERTARGET;
  back.pool = D3DPOOL_DEFAULT;
  back.lockable = true;  // the back buffer is always readable, so any frame can be compared or saved
  // The surface refers to its image by plain pointer, so it goes before the image is replaced. The
  // depth pair below follows the same order.
  backBuffer_.reset();
  backBufferImage_ = std::make_unique<Image>(back.format, back.width, back.height);
  backBuffer_ = std::make_unique<SoftwareSurface>(CoreHandle(), back, backBufferImage_.get(), this, nullptr);

  autoDepth_.reset();
  autoDepthImage_.reset();
  if (parameters.EnableAutoDepthStencil != 0) {
    SurfaceDescription depth = back;
    depth.format = parameters.AutoDepthStencilFormat;
    depth.usage = D3DUSAGE_DEPTHSTENCIL;
    depth.lockable = false;
    autoDepthImage_ = std::make_unique<Image>(depth.format, depth.width, depth.height);
    autoDepth_ = std::make_unique<SoftwareSurface>(CoreHandle(), depth, autoDepthImage_.get(), this, nullptr);
  }
  // The defaults depend on the swap chain: in Direct3D 9 the depth test starts enabled only with
  // an automatic depth surface, and the viewport starts as the whole back buffer.
  state_.Reset(autoDepth_ != nullptr, back.width, back.height);
  BindRenderTarget(backBuffer_.get());
  BindDepthStencil(autoDepth_.get());
}

// Callers finish drawing first. Each pointer is set to null after its binding is released, so a
// later bind or a second call does not release it twice.
void SoftwareDevice::UnbindEverything() {
  BindRenderTarget(nullptr);
  BindDepthStencil(nullptr);
  for (IDirect3DBaseTexture9*& texture : textures_) {
    if (texture != nullptr) AsSoftwareTexture(texture, Core())->Counts().ReleaseBinding();
    texture = nullptr;
  }
  if (declaration_ != nullptr) declaration_->ReleaseBinding();
  if (vertexShader_ != nullptr) vertexShader_->ReleaseBinding();
  if (pixelShader_ != nullptr) pixelShader_->ReleaseBinding();
  declaration_ = nullptr;
  vertexShader_ = nullptr;
  pixelShader_ = nullptr;
}

// The new surface is bound before the old one is unbound, so binding the same surface again does
// not let its count touch zero in between.
void SoftwareDevice::BindRenderTarget(SoftwareSurface* surface) {
  if (surface != nullptr) surface->Bind();
  if (renderTarget_ != nullptr) renderTarget_->Unbind();
  renderTarget_ = surface;
}

void SoftwareDevice::BindDepthStencil(SoftwareSurface* surface) {
  if (surface != nullptr) surface->Bind();
  if (depthStencil_ != nullptr) depthStencil_->Unbind();
  depthStencil_ = surface;
}

// A lost device reports at once that it can be reset. There is no phase in which the caller has to
// wait.
HRESULT SoftwareDevice::TestCooperativeLevel() {
  CoreLock lock(Core().mutex);
  return lost_ ? D3DERR_DEVICENOTRESET : D3D_OK;
}

HRESULT SoftwareDevice::GetDirect3D(IDirect3D9** direct3d) {
  if (direct3d == nullptr || direct3d_ == nullptr) return D3DERR_INVALIDCALL;
  direct3d_->AddRef();
  *direct3d = direct3d_;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetDeviceCaps(D3DCAPS9* caps) {
  if (caps == nullptr) return D3DERR_INVALIDCALL;
  *caps = caps_;
  return D3D_OK;
}

HRESULT SoftwareDevice::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
  CoreLock lock(Core().mutex);
  if (presentationParameters == nullptr) return D3DERR_INVALIDCALL;
  // Defaults are filled into a copy, so the caller's structure changes only when the reset
  // succeeds.
  D3DPRESENT_PARAMETERS completed = *presentationParameters;
  Core().FinishDrawing();
  // Unbinding comes before the default-pool count is read, so that the device's own bindings do
  // not stand in the way of the reset.
  UnbindEverything();
  // As in Direct3D 9, every default-pool resource and every reference to the swap chain must be released
  // first; otherwise the device stays lost.
  const bool swapChainHeld =
      backBuffer_->HandedOutReferences() > 0 || (autoDepth_ != nullptr && autoDepth_->HandedOutReferences() > 0);
  if (FAILED(CompletePresentParameters(config_, &completed)) || Core().defaultPoolObjects > 0 || swapChainHeld) {
    // The old swap chain survives a failed reset and is bound again, so the device still has a
    // render target. Textures, shaders and the declaration stay unbound, and the device is lost
    // even if it was not before.
    BindRenderTarget(backBuffer_.get());
    BindDepthStencil(autoDepth_.get());
    lost_ = true;
    return D3DERR_INVALIDCALL;
  }
  BuildSwapChain(completed);
  *presentationParameters = completed;
  lost_ = false;
  inScene_ = false;
  return D3D_OK;
}

HRESULT SoftwareDevice::Present(const RECT*, const RECT*, HWND, const void*) {
  CoreLock lock(Core().mutex);
  // The handler below reads the back buffer, so the drawing threads must be done with it. This
  // wait also happens on a lost device, before the error is returned.
  Core().FinishDrawingToRead();
  if (lost_) return D3DERR_DEVICELOST;
  ++presentCount_;
  // The handler runs under the core lock and receives a pointer into the live back buffer, not a
  // copy. It has to take what it needs before returning, since later draws change those pixels.
  if (presentHandler_) {
    const ColorTarget pixels = backBufferImage_->AsColorTarget();
    presentHandler_(PresentedFrame{pixels.pixels, parameters_.BackBufferWidth, parameters_.BackBufferHeight,
                                   static_cast<UINT>(pixels.pitch)});
  }
  return D3D_OK;
}

HRESULT SoftwareDevice::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                      IDirect3DSurface9** backBufferSurface) {
  CoreLock lock(Core().mutex);
  if (backBufferSurface == nullptr || swapChain != 0 || backBuffer >= parameters_.BackBufferCount ||
      type != D3DBACKBUFFER_TYPE_MONO) {
    return D3DERR_INVALIDCALL;
  }
  // Every index below the back buffer count yields this same surface, with a reference the caller
  // must release.
  backBuffer_->AddRef();
  *backBufferSurface = backBuffer_.get();
  return D3D_OK;
}

HRESULT SoftwareDevice::SetDialogBoxMode(BOOL enableDialogs) {
  CoreLock lock(Core().mutex);
  dialogBoxMode_ = enableDialogs != 0;
  return D3D_OK;
}

HRESULT SoftwareDevice::BeginScene() {
  CoreLock lock(Core().mutex);
  if (lost_) return D3DERR_DEVICELOST;
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT SoftwareDevice::EndScene() {
  CoreLock lock(Core().mutex);
  // Loss is not checked here, so a scene that was open when the device was lost can still be
  // closed.
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  if (bands_ != nullptr) bands_->Start();  // the scene draws while the caller prepares the next
  return D3D_OK;
}

HRESULT SoftwareDevice::SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) {
  CoreLock lock(Core().mutex);
  SoftwareSurface* surface = AsSoftwareSurface(cursorBitmap, Core());
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  // The bitmap may itself have been drawn to, so pending drawing is finished before its pixels are
  // copied.
  Core().FinishDrawingToRead();
  const SurfaceDescription& description = surface->Description();
  constexpr UINT kMaxCursorSide = 256;
  // The hot spot must lie inside the bitmap: for a width of 32, 31 is the last valid column. All
  // checks precede the first change to cursor_, so a rejected call keeps the previous cursor.
  if (description.format != D3DFMT_A8R8G8B8 || description.width > kMaxCursorSide ||
      description.height > kMaxCursorSide || xHotSpot >= description.width || yHotSpot >= description.height) {
    return D3DERR_INVALIDCALL;
  }
  Image& image = surface->Pixels();
  cursor_.hotSpotX = xHotSpot;
  cursor_.hotSpotY = yHotSpot;
  cursor_.width = description.width;
  cursor_.height = description.height;
  cursor_.pixels.resize(std::size_t{description.width} * description.height);
  for (UINT y = 0; y < description.height; ++y) {
    // Rows are copied one at a time because the image pitch may exceed the row's own size: a
    // 32-pixel row is 128 bytes. The copy is packed and does not need the surface afterwards.
    std::memcpy(&cursor_.pixels[std::size_t{y} * description.width], image.Bytes() + std::size_t{y} * image.Pitch(),
                description.width * sizeof(std::uint32_t));
  }
  return D3D_OK;
}

void SoftwareDevice::SetCursorPosition(int x, int y, DWORD) {
  CoreLock lock(Core().mutex);
  cursor_.x = x;
  cursor_.y = y;
}

BOOL SoftwareDevice::ShowCursor(BOOL show) {
  CoreLock lock(Core().mutex);
  const bool previous = cursor_.visible;
  cursor_.visible = show != 0;
  return previous ? 1 : 0;
}

void SoftwareDevice::LoseDevice() {
  CoreLock lock(Core().mutex);
  Core().FinishDrawing();
  // The flag stays set until Reset succeeds.
  lost_ = true;
}

bool SoftwareDevice::IsLost() {
  CoreLock lock(Core().mutex);
  return lost_;
}

void SoftwareDevice::SetFastPathsEnabled(bool enabled) {
  CoreLock lock(Core().mutex);
  // Each draw copies this flag into its setup, so a change applies from the next draw on and not
  // to those already queued.
  fastPaths_ = enabled;
}

void SoftwareDevice::SetPresentHandler(PresentHandler handler) {
  CoreLock lock(Core().mutex);
  presentHandler_ = std::move(handler);
}

int SoftwareDevice::GetRasterThreads() {
  CoreLock lock(Core().mutex);
  return bands_ != nullptr ? bands_->Threads() : 1;
}

RasterStatistics SoftwareDevice::GetRasterStatistics() {
  CoreLock lock(Core().mutex);
  if (bands_ == nullptr) return statistics_;
  // Queued draws have not been counted yet, so they are completed before the totals are read.
  bands_->Finish();
  return bands_->Statistics();
}

UINT SoftwareDevice::GetPresentCount() {
  CoreLock lock(Core().mutex);
  return presentCount_;
}

SoftwareDevice::CursorState SoftwareDevice::GetCursorState() {
  CoreLock lock(Core().mutex);
  return cursor_;
}

bool SoftwareDevice::IsDialogBoxMode() {
  CoreLock lock(Core().mutex);
  return dialogBoxMode_;
}

}  // namespace TS50::video
