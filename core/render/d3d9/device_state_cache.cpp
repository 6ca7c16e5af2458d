/*
 * Each setter maps its state to a slot in a flat array, and SendCached compares, stores and sends
 * through that slot. A slot tells the truth only while nobody changes the same state on the device
 * directly. After such a change, or after the device has lost its states, Reset or
 * ForgetFixedFunctionFormat must run before the next set, or a needed call is skipped.
 */
#include "core/render/d3d9/device_state_cache.h"

#include "core/render/d3d9/device_errors.h"

namespace TS50 {

namespace {

// A value no state takes.
constexpr video::DWORD kUnknownValue = 0xCDCDCDCDu;

// Sends value through cache slot (no caching without a slot); forgets the value on failure.
template <class Send>
bool SendCached(video::DWORD* slot, video::DWORD value, Send send) {
  if (slot && *slot == value) return true;
  if (slot) *slot = value;
  if (CheckDeviceCall(send())) return true;
  if (slot) *slot = kUnknownValue;
  return false;
}

}  // namespace

void TDeviceStateCache::Reset() {
  renderStates_.fill(kUnknownValue);
  stageStates_.fill(kUnknownValue);
  samplerStates_.fill(kUnknownValue);
  fvf_ = kUnknownValue;
}

bool TDeviceStateCache::SetRenderState(video::IDirect3DDevice9* device, video::D3DRENDERSTATETYPE state,
                                       video::DWORD value) {
  video::DWORD* slot = state < kRenderStates ? &renderStates_[state] : nullptr;
  return SendCached(slot, value, [&] { return device->SetRenderState(state, value); });
}

bool TDeviceStateCache::SetTextureStageState(video::IDirect3DDevice9* device, video::DWORD stage,
                                             video::D3DTEXTURESTAGESTATETYPE state, video::DWORD value) {
  // Stages lie one after another, 64 slots each, so stage 2 with state 5 uses slot 2 * 64 + 5 =
  // 133. Both bounds matter: a state of 64 would otherwise share the first slot of the next stage.
  video::DWORD* slot = stage < kStages && state < kStageStates ? &stageStates_[stage * kStageStates + state] : nullptr;
  return SendCached(slot, value, [&] { return device->SetTextureStageState(stage, state, value); });
}

bool TDeviceStateCache::SetSamplerState(video::IDirect3DDevice9* device, video::DWORD sampler,
                                        video::D3DSAMPLERSTATETYPE state, video::DWORD value) {
  video::DWORD* slot =
      sampler < kStages && state < kStageStates ? &samplerStates_[sampler * kStageStates + state] : nullptr;
  return SendCached(slot, value, [&] { return device->SetSamplerState(sampler, state, value); });
}

void TDeviceStateCache::ForgetFixedFunctionFormat() { fvf_ = kUnknownValue; }

void TDeviceStateCache::SetFixedFunctionFormat(video::IDirect3DDevice9* device, video::DWORD fvf) {
  // An equal format also means the shaders are already cleared, which is why code that sets
  // shaders itself has to forget the format.
  if (fvf_ == fvf) return;
  fvf_ = fvf;
  CheckDeviceCall(device->SetPixelShader(nullptr));
  CheckDeviceCall(device->SetVertexShader(nullptr));
  if (!CheckDeviceCall(device->SetFVF(fvf))) fvf_ = kUnknownValue;
}

}  // namespace TS50
