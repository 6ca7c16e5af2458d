// The hardware cursor and the device's resource statistics.
#include "core/base/log.h"
#include "core/render/d3d9/device_errors.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/render_host.h"
#include "core/render/texture.h"
#include "core/render/texture_data.h"

namespace TS50 {

using namespace video;

namespace {

// One resource-statistics record of the resource-manager query.
struct TResourceStats {
  DWORD thrashing;
  DWORD approxBytesDownloaded;
  DWORD numEvicts;
  DWORD numVidCreates;
  DWORD lastPriority;
  DWORD numUsed;
  DWORD numUsedInVidMem;
  DWORD workingSet;
  DWORD workingSetBytes;
  DWORD totalManaged;
  DWORD totalBytes;
};

// One record per resource type, so that a record can be indexed with its D3DRTYPE_ value.
constexpr int kResourceTypes = 8;
// Eleven fields of 4 bytes make 44 bytes a record, and 8 records make 352. GetData fills the array
// as raw memory, so a field added, removed or widened must stop the build here.
static_assert(sizeof(TResourceStats) * kResourceTypes == 352);

// Polls a query at most this often before giving up on its answer.
constexpr int kMaxQueryPolls = 100000;

}  // namespace

// Every early return leaves the device's current cursor as it was. The hot spot is in pixels of
// the texture's top level, which is the surface handed to the device.
void TRendererImpl::SetCursorTexture(const std::shared_ptr<TAsset>& asset, int hotSpotX, int hotSpotY) {
  if (!asset) return;
  IDirect3DDevice9* device = Device();
  if (!device) return;
  // The device texture is needed at once, so an asset that has not been loaded is loaded here, on
  // the calling thread.
  if (asset->GetLoadState() == TAssetLoadState::kNotLoaded) asset->LoadNow();
  IDirect3DTexture9* deviceTexture = DeviceTextureOf(AssetCast<TTexture>(asset).get());
  if (!deviceTexture) {
    DebugLog("ERROR setting cursor: Cursor surface null.");
    return;
  }
  // GetSurfaceLevel adds a reference, which the Release at the end gives back.
  IDirect3DSurface9* surface = nullptr;
  const HRESULT result = deviceTexture->GetSurfaceLevel(0, &surface);
  if (FAILED(result)) {
    DebugLog("ERROR setting cursor: GetSurfaceLevel failed.");
    ReportDeviceError(result);
    return;
  }
  CheckDeviceCall(device->SetCursorProperties(static_cast<UINT>(hotSpotX), static_cast<UINT>(hotSpotY), surface));
  surface->Release();
}

TPoint TRendererImpl::GetCursorPos() const {
  TPoint position = TRenderHost::Get().GetCursorClientPos();
  // On the screen the position is counted from the corner of the game's area: client (110, 50)
  // with a letterbox offset of (10, 20) gives (100, 30). During a render-target pass the client
  // position is returned unchanged.
  if (IsDrawingToScreen()) {
    const TPoint offset = TRenderHost::Get().GetLetterboxOffset();
    position = TPoint(position.x - offset.x, position.y - offset.y);
  }
  return position;
}

TPoint TRendererImpl::SetCursorPos(int x, int y) {
  // An x of -1 moves nothing and only reads the position; y is not tested for it.
  if (x != -1) {
    if (IDirect3DDevice9* device = Device()) device->SetCursorPosition(x, y, 0);
  }
  return GetCursorPos();
}

// Enabling again keeps the existing query. A device loss or destruction releases it, so the
// statistics must then be enabled again.
void TRendererImpl::EnableResourceStats(bool enable) {
  if (!enable) {
    ReleaseAndClear(&statsQuery_);
    return;
  }
  IDirect3DDevice9* device = Device();
  if (!statsQuery_ && device) CheckDeviceCall(device->CreateQuery(D3DQUERYTYPE_RESOURCEMANAGER, &statsQuery_));
  if (!statsQuery_)
    DebugLog("Error creating D3DQUERYTYPE_RESOURCEMANAGER query: This requires that you're running the debug DX libs.");
}

void TRendererImpl::DumpResourceStats() {
  if (!statsQuery_) return;
  // An event of this kind has only an end: Issue asks for the figures and GetData collects them
  // later.
  CheckDeviceCall(statsQuery_->Issue(D3DISSUE_END));
  TResourceStats stats[kResourceTypes] = {};
  HRESULT result = S_FALSE;
  // S_FALSE means the answer is not ready yet. The flush flag sends the queued commands to the
  // driver, without which the wait might never end. The loop stops at success, at a failure or at
  // the poll limit.
  for (int poll = 0; poll < kMaxQueryPolls && result == S_FALSE; ++poll)
    result = statsQuery_->GetData(stats, sizeof stats, D3DGETDATA_FLUSH);
  // A result still S_FALSE here means the polls ran out; that ends quietly, and only a real
  // failure is reported.
  if (result != S_OK) {
    if (FAILED(result)) ReportDeviceError(result);
    return;
  }
  // All eight records are fetched, but only the one for textures is printed.
  const TResourceStats& textures = stats[D3DRTYPE_TEXTURE];
  DebugLog(TString::Format(
      "This frame:\nThrashing                           %9s\nApprox bytes downloaded by DX       %9d\n"
      "Number of objects evicted           %9d\nNumber of objects created in VRAM   %9d\n"
      "Priority of last object evicted     %9d\nNumber of objects on device         %9d\n"
      "Number of objects on device in VRAM %9d\nPersistent data:\nNumber of objects in video memory   %9d\n"
      "Number of bytes in video memory     %9d\nTotal managed objects               %9d\n"
      "Total bytes of managed objects      %9d\n",
      textures.thrashing ? "true" : "false", textures.approxBytesDownloaded, textures.numEvicts,
      textures.numVidCreates, textures.lastPriority, textures.numUsed, textures.numUsedInVidMem, textures.workingSet,
      textures.workingSetBytes, textures.totalManaged, textures.totalBytes));
}

}  // namespace TS50
