/*
 * Carries the renderer's requests to the device. The 2D and 3D passes switch states through the
 * state cache, transforms go straight to the device and are read back from it, and address modes
 * and lights are only recorded in pending_. The device is fetched from the render host at each use
 * and may be null, in which case the setters do nothing. The object also registers itself as the
 * current back end, through which texture code asks whether the device is lost.
 */
#include "core/render/d3d9/renderer_impl.h"

#include <atomic>

#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/render/d3d9/device_errors.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"

namespace TS50 {

using namespace video;

namespace {

std::atomic<TRendererImpl*> gBackEnd{nullptr};

// Copies element by element without transposing, so TMat4 has to keep the row-first order of
// D3DMATRIX.
D3DMATRIX ToDeviceMatrix(const TMat4& matrix) {
  D3DMATRIX result;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) result.m[row][column] = matrix[row][column];
  return result;
}

TMat4 FromDeviceMatrix(const D3DMATRIX& matrix) {
  TMat4 result;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) result[row][column] = matrix.m[row][column];
  return result;
}

}  // namespace

TRendererImpl::TRendererImpl(TRenderer& owner) : owner_(owner) { gBackEnd.store(this); }

TRendererImpl::~TRendererImpl() {
  ReleaseAndClear(&statsQuery_);
  ReleaseAndClear(&normalizationCube_);
  // The note that the loader is paused disappears with this object, so the loader has to be
  // resumed here.
  if (loaderPaused_) ResumeLoader();
  ReleaseSavedTarget();
  ReleaseAndClear(&savedDepthSurface_);
  TRendererImpl* self = this;
  // Unregisters only if this object is still the current back end; one constructed later stays
  // registered. The exchange needs a variable of its own because it overwrites it on a mismatch.
  gBackEnd.compare_exchange_strong(self, nullptr);
}

TRendererImpl* TRendererImpl::GetInstance() { return gBackEnd.load(); }

IDirect3DDevice9* TRendererImpl::Device() const { return TRenderHost::Get().GetDevice(); }

void TRendererImpl::SetAddressModes(int u, int v, int stage) {
  if (stage < 0 || stage >= kTextureStages) return;
  pending_.addressModes[stage][0] = u;
  pending_.addressModes[stage][1] = v;
}

void TRendererImpl::SetLight(int index, const TLight& light) {
  // The list grows to the index, so a wild index from a script must not allocate without bound.
  if (index < 0 || index >= kMaxLights) {
    DebugLog(TString::Format("SetLight: light index %d is out of range", index));
    return;
  }
  // Setting light 3 in an empty list makes four entries, with 0 to 2 holding default lights. The
  // list does not shrink here.
  if (static_cast<int>(pending_.lights.size()) < index + 1) pending_.lights.resize(index + 1);
  pending_.lights[index] = light;
}

bool TRendererImpl::Begin2d() {
  if (IDirect3DDevice9* device = Device()) {
    // Going through the cache makes a 2D pass that follows another one free of device calls for
    // these states.
    cache_.SetRenderState(device, D3DRS_SPECULARENABLE, FALSE);
    cache_.SetRenderState(device, D3DRS_CLIPPING, FALSE);
  }
  return true;
}

bool TRendererImpl::Begin3d() {
  if (IDirect3DDevice9* device = Device()) {
    cache_.SetRenderState(device, D3DRS_SPECULARENABLE, TRUE);
    cache_.SetRenderState(device, D3DRS_CLIPPING, TRUE);
  }
  return true;
}

void TRendererImpl::SetWorldTransform(const TMat4& matrix) {
  const D3DMATRIX m = ToDeviceMatrix(matrix);
  if (IDirect3DDevice9* device = Device()) CheckDeviceCall(device->SetTransform(D3DTS_WORLD, &m));
}

void TRendererImpl::SetViewTransform(const TMat4& matrix) {
  const D3DMATRIX m = ToDeviceMatrix(matrix);
  if (IDirect3DDevice9* device = Device()) CheckDeviceCall(device->SetTransform(D3DTS_VIEW, &m));
}

void TRendererImpl::SetProjectionTransform(const TMat4& matrix) {
  const D3DMATRIX m = ToDeviceMatrix(matrix);
  if (IDirect3DDevice9* device = Device()) CheckDeviceCall(device->SetTransform(D3DTS_PROJECTION, &m));
}

namespace {

TMat4 ReadTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE type) {
  // Starts from a default TMat4, which is what the caller gets when there is no device.
  D3DMATRIX m = ToDeviceMatrix(TMat4());
  if (device) CheckDeviceCall(device->GetTransform(type, &m));
  return FromDeviceMatrix(m);
}

}  // namespace

TMat4 TRendererImpl::GetWorldTransform() const { return ReadTransform(Device(), D3DTS_WORLD); }
TMat4 TRendererImpl::GetViewTransform() const { return ReadTransform(Device(), D3DTS_VIEW); }
TMat4 TRendererImpl::GetProjectionTransform() const { return ReadTransform(Device(), D3DTS_PROJECTION); }

int TRendererImpl::GetMaxPrimitiveCount() const {
  D3DCAPS9 caps{};
  // A result of 0 means that the capabilities could not be read.
  return TRenderHost::Get().GetDeviceCaps(&caps) ? static_cast<int>(caps.MaxPrimitiveCount) : 0;
}

bool TRendererImpl::IsPow2TexturesOnly() const {
  D3DCAPS9 caps{};
  return TRenderHost::Get().GetDeviceCaps(&caps) && (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
}

bool TRendererImpl::IsSquareTexturesOnly() const {
  D3DCAPS9 caps{};
  return TRenderHost::Get().GetDeviceCaps(&caps) && (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
}

bool TRendererImpl::IsAdapter(const char* name, int* answer) {
  // 0 stands for a match and 1 for no match, as the members are named for the negative; other
  // values mean not yet determined. An empty description leaves the answer open, so a later call
  // asks again.
  if (*answer == 0 || *answer == 1) return *answer == 0;
  const TString description = TRenderHost::Get().GetAdapterDescription();
  if (description.IsEmpty()) return false;
  *answer = description.Find(name) >= 0 ? 0 : 1;
  return *answer == 0;
}

bool TRendererImpl::IsAdapterMirage3() { return IsAdapter("Mirage 3", &notMirage3_); }
bool TRendererImpl::IsAdapterRadeon9600XT() { return IsAdapter("Radeon 9600 XT", &notRadeon9600XT_); }

void TRendererImpl::SetOption(const TString& key, const TString& value) {
  if (key == "failure") DebugLog(TString::Format("DirectX Failure: %s", value));
}

TString TRendererImpl::GetInfo(const TString& key) const {
  if (key != "gfxnull") return TString();
  // Having no Direct3D object counts as running without graphics, whatever the shutdown setting
  // says.
  if (!TRenderHost::Get().GetDirect3D()) return "1";
  return GetSetting("shutdown", "") == "1" ? "1" : "0";
}

}  // namespace TS50
