// The platform object: the framework's device callbacks.
#include <optional>

#include "core/base/asset_manager.h"
#include "core/base/loader_thread.h"
#include "core/base/log.h"
#include "core/base/mutex.h"
#include "core/base/settings.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/renderer.h"
#include "core/render/renderer_state.h"
#include "platform/platform.h"

namespace TS50 {
namespace {

// The pixel-shader version last logged by the device test, process-wide.
video::DWORD gLoggedPixelShaderVersion = 0;

// The cast is unchecked: the context must be the TWinPlatform pointer that ConnectFramework
// captured.
TWinPlatform& PlatformOf(void* context) { return *static_cast<TWinPlatform*>(context); }

void SendRendererEvent(int event) {
  // Without a renderer the event is dropped, not queued, so the device callbacks can run before a
  // renderer exists.
  if (TRenderer* renderer = TRenderer::FindInstance()) renderer->GetBackEnd().OnDeviceEvent(event);
}

void TellAssetsDeviceLost() {
  if (TAssetManager* assets = TAssetManager::GetInstance()) assets->OnDeviceLost();
}

// The texture back end's formats for the current device; true without a texture back end.
bool SelectTextureFormats(TWinPlatform& platform, video::UINT adapter, video::D3DDEVTYPE deviceType,
                          video::D3DFORMAT adapterFormat) {
  TTextureLink* textures = platform.GetLinks().textures;
  return textures == nullptr || textures->SelectTextureFormats(adapter, deviceType, adapterFormat);
}

// Uses the framework's own device settings, where the acceptance test passes those of a candidate.
// The result is not passed on, so a refusal here does not fail the callback.
void SelectCurrentTextureFormats(TWinPlatform& platform) {
  const winfw::DeviceSettings settings = platform.GetFramework().GetDeviceSettings();
  SelectTextureFormats(platform, settings.AdapterOrdinal, settings.DeviceType, settings.AdapterFormat);
}

// The result is always false, so that a check can log and refuse in one return statement.
bool RefuseDevice(const char* reason) {
  DebugLog(reason);
  return false;
}

}  // namespace

// The first check that fails ends the test, so the log names one missing feature at most. A
// refusal by the texture formats or by the back-buffer format at the end gets no message here.
bool IsDeviceAcceptable(const video::D3DCAPS9& caps, video::D3DFORMAT adapterFormat, video::D3DFORMAT backBufferFormat,
                        bool, void* context) {
  TWinPlatform& platform = PlatformOf(context);
  if (!GetSettingBool("disablealphatest") && (caps.AlphaCmpCaps & video::D3DPCMPCAPS_GREATEREQUAL) == 0) {
    return RefuseDevice("Device failed: No support for alpha test D3DCMP_GREATEREQUAL");
  }
  if (!SelectTextureFormats(platform, caps.AdapterOrdinal, caps.DeviceType, adapterFormat)) return false;
  video::IDirect3D9* direct3d = platform.GetFramework().GetD3D9Object();
  // Asks whether a texture in the back buffer's format supports the usage while the display is in
  // adapterFormat.
  const auto supports = [&](video::DWORD usage) {
    return video::SUCCEEDED(direct3d->CheckDeviceFormat(caps.AdapterOrdinal, caps.DeviceType, adapterFormat, usage,
                                                        video::D3DRTYPE_TEXTURE, backBufferFormat));
  };
  if (!supports(video::D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING)) {
    return RefuseDevice("Device failed: No support for alpha blending.");
  }
  if (!supports(video::D3DUSAGE_QUERY_WRAPANDMIP)) {
    return RefuseDevice("Device failed: No support for texture wrapping and mipmapping.");
  }
  if (!supports(video::D3DUSAGE_RENDERTARGET))
    return RefuseDevice("Device failed: No support for render target textures.");
  if ((caps.Caps2 & video::D3DCAPS2_DYNAMICTEXTURES) == 0) {
    return RefuseDevice("Device failed: No support for dynamic textures.");
  }
  // Logged only when it differs from the last one, so a run of candidates with the same version
  // gives a single line.
  if (caps.PixelShaderVersion != gLoggedPixelShaderVersion) {
    DebugLog(TString::Format("Pixel Shader Version: %x", caps.PixelShaderVersion));
    gLoggedPixelShaderVersion = caps.PixelShaderVersion;
  }
  if (GetSettingBool("needshaders")) {
    // The macro places the major version above the minor, so a plain comparison orders versions:
    // 1.4 is 0xFFFF0104 and 2.0 is 0xFFFF0200. A device reporting 1.3, which is 0xFFFF0103, is
    // refused.
    if (caps.PixelShaderVersion < video::D3DPS_VERSION(1, 4)) {
      return RefuseDevice("Device failed: No support for pixel shader 1.4.");
    }
    if (caps.VertexShaderVersion < video::D3DVS_VERSION(1, 1)) {
      return RefuseDevice("Device failed: No support for vertex shader 1.1.");
    }
  }
  return backBufferFormat == video::D3DFMT_X8R8G8B8;
}

bool ModifyDeviceSettings(winfw::DeviceSettings* settings, void*) {
  // The loader thread uploads textures while the main thread draws.
  settings->BehaviorFlags |= video::D3DCREATE_MULTITHREADED;
  // Direct3D 9 does not allow a lockable back buffer together with multisampling, so the flag is
  // added only without it.
  if (settings->pp.MultiSampleType == video::D3DMULTISAMPLE_NONE) {
    settings->pp.Flags |= video::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  }
  return true;
}

video::HRESULT OnDeviceCreated(video::IDirect3DDevice9*, const video::D3DSURFACE_DESC&, void* context) {
  SelectCurrentTextureFormats(PlatformOf(context));
  SendRendererEvent(kDeviceCreated);
  return video::S_OK;
}

video::HRESULT OnDeviceReset(video::IDirect3DDevice9*, const video::D3DSURFACE_DESC&, void* context) {
  TWinPlatform& platform = PlatformOf(context);
  TLoader* loader = TLoader::GetInstance();
  // The loader is told to abort before the renderer hears of the reset and before the mutex is
  // taken. The matching end call comes last, once everything has been restored.
  if (loader != nullptr) loader->BeginAbortAndRequeue();
  SendRendererEvent(kDeviceReset);
  // The loader's uploads stay out while the device's objects are rebuilt.
  std::optional<TMutexLock> rendererLock;
  TRenderer* renderer = TRenderer::FindInstance();
  // The optional lets the lock be taken only when there is a renderer, and be released before the
  // function ends.
  if (renderer != nullptr) rendererLock.emplace(renderer->GetState().mutex);
  platform.SetActive(true);
  // The formats are chosen before the assets are restored, so that the restore runs with the
  // choice made for the reset device.
  SelectCurrentTextureFormats(platform);
  if (TAssetManager* assets = TAssetManager::GetInstance()) assets->OnDeviceRestore();
  SendRendererEvent(kDeviceResetComplete);
  if (renderer != nullptr) renderer->SetOption("initcache", "1");
  if (TTextLink* text = platform.GetLinks().text) text->CalibrateText();
  platform.ReapplyCursor();
  // Left to the end of the scope, the mutex would be released only after EndAbortAndRequeue, and
  // the loader would be let go while it was still held.
  rendererLock.reset();
  if (loader != nullptr) loader->EndAbortAndRequeue();
  return video::S_OK;
}

void OnDeviceLost(void* context) {
  PlatformOf(context).SetHold(false);
  SendRendererEvent(kDeviceLost);
  TellAssetsDeviceLost();
}

void OnDeviceDestroyed(void*) {
  SendRendererEvent(kDeviceDestroyed);
  // This is the same call that OnDeviceLost makes, so when a loss is followed by destruction the
  // asset manager is told twice.
  TellAssetsDeviceLost();
}

void TWinPlatform::ConnectFramework() {
  // The lambdas keep this raw pointer, so the platform must stay at the same address for as long
  // as the framework can call back.
  void* context = this;
  winfw::FrameworkCallbacks callbacks;
  callbacks.isDeviceAcceptable = [context](const video::D3DCAPS9& caps, video::D3DFORMAT adapterFormat,
                                           video::D3DFORMAT backBufferFormat, bool windowed) {
    return IsDeviceAcceptable(caps, adapterFormat, backBufferFormat, windowed, context);
  };
  callbacks.modifyDeviceSettings = [context](winfw::DeviceSettings* settings) {
    return ModifyDeviceSettings(settings, context);
  };
  callbacks.deviceCreated = [context](video::IDirect3DDevice9* device, const video::D3DSURFACE_DESC& backBuffer) {
    return OnDeviceCreated(device, backBuffer, context);
  };
  callbacks.deviceReset = [context](video::IDirect3DDevice9* device, const video::D3DSURFACE_DESC& backBuffer) {
    return OnDeviceReset(device, backBuffer, context);
  };
  callbacks.deviceLost = [context] { OnDeviceLost(context); };
  callbacks.deviceDestroyed = [context] { OnDeviceDestroyed(context); };
  callbacks.frameMove = [this](double time, float elapsed) { OnFrameMove(time, elapsed); };
  callbacks.frameRender = [this](video::IDirect3DDevice9* device, double time, float elapsed) {
    return OnFrameRender(device, time, elapsed);
  };
  callbacks.msgProc = [context](const winfw::Message& message, bool* handled) {
    return MsgProc(message, handled, context);
  };
  // These two are set directly, without a lambda, so neither is handed the platform.
  callbacks.deviceMarkedLost = HoldIfActive;
  callbacks.fatalDeviceError = RequestShutdown;
  // The struct is moved from here, so each callback must be assigned above this line.
  framework_.SetCallbacks(std::move(callbacks));
  framework_.SetCursorSettings(true, true);
  if (!GetSettingBool("nooshotkey")) framework_.SetShortcutKeySettings(true, true);
}

}  // namespace TS50
