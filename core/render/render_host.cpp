/*
 * Keeps one process-wide host pointer that Get reads anew at each call, with a local static behind
 * it, so callers need no null check and see a later Install at their next Get.
 */
#include "core/render/render_host.h"

#include <atomic>

#include "core/render/texture_data.h"
#include "sys/os/clock.h"

namespace TS50 {

namespace {

std::atomic<TRenderHost*> gHost{nullptr};

}  // namespace

TRenderHost& TRenderHost::Get() {
  static TRenderHost nullHost;
  TRenderHost* host = gHost.load();
  return host ? *host : nullHost;
}

void TRenderHost::Install(TRenderHost* host) { gHost.store(host); }

bool TRenderHost::GetDeviceCaps(video::D3DCAPS9* caps) {
  video::IDirect3DDevice9* device = GetDevice();
  // Without a device the call is skipped and caps stays unwritten.
  return device && video::SUCCEEDED(device->GetDeviceCaps(caps));
}

int TRenderHost::GetTimer() { return GetMonotonicMs(); }

std::unique_ptr<TTextureData> TRenderHost::CreateTextureData() { return nullptr; }

}  // namespace TS50
