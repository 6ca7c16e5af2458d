/*
 * Answers Direct3D 9 adapter queries from a SoftwareAdapterConfig and creates software devices
 * from the same config. Calls that name an adapter accept number 0 alone, and those that take a
 * device type accept the HAL type alone. A malformed call gets D3DERR_INVALIDCALL, while a
 * well-formed question about something unsupported gets D3DERR_NOTAVAILABLE or a count of 0.
 * CreateSoftwareDevice runs the whole path in one call: it makes a temporary object, turns the
 * options into present parameters, creates the device and drops its own reference to the object.
 */
#include "sys/video/software/software_direct3d.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "sys/video/software/pixel_format.h"
#include "sys/video/software/software_device.h"

namespace TS50::video {

namespace {

class SoftwareDirect3D final : public IDirect3D9 {
 public:
  explicit SoftwareDirect3D(const SoftwareAdapterConfig& config) : config_(config) {}

  ULONG AddRef() override { return ++references_; }
  // The new count is kept in a local because no member may be read after the delete. The decrement
  // is atomic, so just one of several releasing threads sees zero.
  ULONG Release() override {
    const ULONG remaining = --references_;
    if (remaining == 0) delete this;
    return remaining;
  }

  UINT GetAdapterCount() override { return 1; }

  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override {
    if (adapter != 0 || identifier == nullptr) return D3DERR_INVALIDCALL;
    *identifier = D3DADAPTER_IDENTIFIER9{};
    CopyText(identifier->Driver, sizeof identifier->Driver, config_.driver);
    CopyText(identifier->Description, sizeof identifier->Description, config_.description);
    CopyText(identifier->DeviceName, sizeof identifier->DeviceName, "\\\\.\\DISPLAY1");
    identifier->VendorId = config_.vendorId;
    identifier->DeviceId = config_.deviceId;
    return D3D_OK;
  }

  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    if (adapter != 0) return 0;
    UINT count = 0;
    // Filters as EnumAdapterModes does, so the valid indexes there run from 0 to this count minus
    // 1.
    for (const D3DDISPLAYMODE& mode : config_.displayModes) count += mode.Format == format ? 1 : 0;
    return count;
  }

  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* displayMode) override {
    if (adapter != 0 || displayMode == nullptr) return D3DERR_INVALIDCALL;
    for (const D3DDISPLAYMODE& mode : config_.displayModes) {
      if (mode.Format != format) continue;
      // The index counts matching modes, not list positions. With matches at positions 0 and 2 and
      // index 1, position 0 lowers the index to 0 and position 2 is returned. An index past the
      // last match falls out of the loop as an invalid call.
      if (index-- == 0) {
        *displayMode = mode;
        return D3D_OK;
      }
    }
    return D3DERR_INVALIDCALL;
  }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override {
    if (adapter != 0 || displayMode == nullptr) return D3DERR_INVALIDCALL;
    *displayMode = config_.desktopMode;
    return D3D_OK;
  }

  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                          BOOL) override {
    if (adapter != 0 || deviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    return adapterFormat == D3DFMT_X8R8G8B8 && IsRenderableFormat(backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
    if (adapter != 0 || deviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (adapterFormat != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
    return CheckFormatSupport(config_, usage, resourceType, checkFormat);
  }

  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT, BOOL,
                                     D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) override {
    if (adapter != 0 || deviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (multiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    // The quality count is optional and is written on success alone; a caller must not read it
    // after a failure.
    if (qualityLevels != nullptr) *qualityLevels = 1;
    return D3D_OK;
  }

  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT, D3DFORMAT renderTargetFormat,
                                 D3DFORMAT depthStencilFormat) override {
    if (adapter != 0 || deviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    return IsRenderableFormat(renderTargetFormat) && ListsFormat(config_.depthFormats, depthStencilFormat)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override {
    if (adapter != 0 || deviceType != D3DDEVTYPE_HAL || caps == nullptr) return D3DERR_INVALIDCALL;
    *caps = BuildDeviceCaps(config_);
    return D3D_OK;
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND, DWORD, D3DPRESENT_PARAMETERS* parameters,
                       IDirect3DDevice9** returnedDevice) override {
    if (adapter != 0 || deviceType != D3DDEVTYPE_HAL || returnedDevice == nullptr) return D3DERR_INVALIDCALL;
    SoftwareDevice* device = nullptr;
    // The caller's pointer is written only after success, so after a failure it still holds its
    // earlier value.
    const HRESULT result = SoftwareDevice::Create(this, config_, parameters, &device);
    if (FAILED(result)) return result;
    *returnedDevice = device;
    return D3D_OK;
  }

 private:
  // Private, so outside code can neither delete the object nor put it on the stack; it has to come
  // from new and end in Release.
  ~SoftwareDirect3D() override = default;

  static void CopyText(char* out, std::size_t capacity, const std::string& text) {
    // Long text is cut to leave room for the terminator: with a capacity of 32, a text of 40
    // characters gives 31 and a zero at out[31]. The capacity must be at least 1, since 0 - 1
    // would wrap to a huge length.
    const std::size_t length = std::min(capacity - 1, text.size());
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
  }

  // A copy, so the caller's config need not outlive this object.
  SoftwareAdapterConfig config_;
  // Starts at 1, the reference that belongs to whoever created the object.
  std::atomic<ULONG> references_{1};
};

}  // namespace

IDirect3D9* CreateSoftwareDirect3D(const SoftwareAdapterConfig& config) { return new SoftwareDirect3D(config); }

SoftwareDevice* CreateSoftwareDevice(const SoftwareDeviceOptions& options) {
  IDirect3D9* direct3d = CreateSoftwareDirect3D(options.adapter);
  // Zeroed first, so the fields not set below have defined values.
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = options.width;
  parameters.BackBufferHeight = options.height;
  parameters.BackBufferFormat = options.backBufferFormat;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.Windowed = 1;
  parameters.EnableAutoDepthStencil = options.autoDepthStencil ? 1 : 0;
  parameters.AutoDepthStencilFormat = options.depthFormat;
  // Direct3D 9 refuses to lock a back buffer unless this flag was given at creation.
  parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* device = nullptr;
  const HRESULT result =
      direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MULTITHREADED, &parameters, &device);
  // Reached after a failed creation too, so the temporary reference is given up on both paths.
  direct3d->Release();  // the device holds its own reference
  // The downcast is valid because CreateDevice stores nothing but a SoftwareDevice here.
  return SUCCEEDED(result) ? static_cast<SoftwareDevice*>(device) : nullptr;
}

}  // namespace TS50::video
