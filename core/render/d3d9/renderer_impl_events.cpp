// The back end's part of the device events: the loader pause over a device loss, and forgetting
// what the device holds at a reset.
#include "core/base/loader_thread.h"
#include "core/render/d3d9/device_errors.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/renderer.h"
#include "core/render/renderer_state.h"

namespace TS50 {

using namespace video;

void TRendererImpl::PauseLoader() {
  if (TLoader* loader = TLoader::GetInstance()) {
    loader->PauseForDeviceLoss();
    loaderPaused_ = true;
  }
}

void TRendererImpl::ResumeLoader() {
  loaderPaused_ = false;
  if (TLoader* loader = TLoader::GetInstance()) loader->ResumeAfterDeviceReset();
}

void TRendererImpl::OnDeviceEvent(int event) {
  if (event == kDeviceReset && loaderPaused_) ResumeLoader();
  // The normalisation cube map of the toon-shading path lives from a completed reset to the next loss.
  if (event == kDeviceResetComplete && lastDeviceEvent_ == kDeviceReset && !normalizationCube_) BuildNormalizationCube();
  if (event == kDeviceDestroyed) {
    ReleaseAndClear(&statsQuery_);
    ReleaseAndClear(&normalizationCube_);
  }
  if (event == kDeviceLost) ReleaseAndClear(&normalizationCube_);
  if (event == kDeviceLost && lastDeviceEvent_ != kDeviceLost) {
    ReleaseAndClear(&statsQuery_);
    if (!loaderPaused_) PauseLoader();
  }
  lastDeviceEvent_ = event;

  if (event == kDeviceReset) {
    // Drawing resumes on the new device.
    deviceLossSeen_ = false;
    SetViewport(0, 0, targetRect_.Width(), targetRect_.Height());
    if (IDirect3DDevice9* device = Device()) {
      for (size_t i = 0; i < pending_.lights.size(); ++i) CheckDeviceCall(device->LightEnable(static_cast<DWORD>(i), FALSE));
    }
    ResetDeviceState();
    // A reset device has default states and transforms: the front end's 2D set-up must be made again.
    TRendererState& front = owner_.GetState();
    front.states2dSet = front.viewIs2dDefault = front.worldIs2dDefault = front.projectionIs2d = false;
  }
  if (event != kDeviceResetComplete && event != kDeviceReset) ReleaseSavedTarget();
}

void TRendererImpl::ResetDeviceState() {
  applied_.Reset();
  ResetStateCaches();
}

}  // namespace TS50
