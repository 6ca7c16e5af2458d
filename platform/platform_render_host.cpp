/*
 * Answers the renderer's questions about device, window and display by passing them to the
 * platform object, so that the caller needs no knowledge of the framework behind it. The methods
 * keep no results: each call reads the platform's present state, so a device pointer should be
 * asked for again after the device changes. Calls that need the shell or the window system look up
 * the link each time and do without it when it is not installed.
 */
#include "platform/platform_render_host.h"

#include "core/render/texture_data.h"
#include "platform/platform.h"

namespace TS50 {

video::IDirect3DDevice9* TPlatformRenderHost::GetDevice() { return platform_.GetFramework().GetD3D9Device(); }

video::IDirect3D9* TPlatformRenderHost::GetDirect3D() { return platform_.GetFramework().GetD3D9Object(); }

TString TPlatformRenderHost::GetAdapterDescription() {
  video::IDirect3D9* direct3d = GetDirect3D();
  video::D3DADAPTER_IDENTIFIER9 identifier{};
  // A missing Direct3D object is tested first, since the query goes through it. Either failure
  // gives an empty string.
  if (direct3d == nullptr ||
      video::FAILED(direct3d->GetAdapterIdentifier(platform_.GetFramework().GetDeviceSettings().AdapterOrdinal, 0,
                                                   &identifier))) {
    return TString();
  }
  return TString(identifier.Description);
}

TPoint TPlatformRenderHost::GetLetterboxOffset() { return platform_.GetLetterboxOffset(); }

bool TPlatformRenderHost::GetViewportScale(float* scale) { return platform_.GetViewportScale(scale); }

void TPlatformRenderHost::SetViewportScale(float scale) { platform_.SetViewportScale(scale); }

TPoint TPlatformRenderHost::GetWindowSize() {
  // The rectangle is turned into a size: edges 0 and 800 give a width of 800.
  const video::RECT client = platform_.GetFramework().GetClientRect();
  return TPoint(client.right - client.left, client.bottom - client.top);
}

TPoint TPlatformRenderHost::GetCursorClientPos() {
  const video::POINT cursor = platform_.GetFramework().GetCursorPos();
  return TPoint(cursor.x, cursor.y);
}

TDisplayModeInfo TPlatformRenderHost::GetDisplayMode() {
  TDisplayModeInfo mode;
  platform_.GetDisplayMode(&mode.width, &mode.height, &mode.fullScreen, &mode.letterbox, &mode.multisample);
  return mode;
}

int TPlatformRenderHost::GetTimer() { return platform_.GetTime(); }

void TPlatformRenderHost::OnOutOfVideoMemory() {
  if (TShellLink* shell = platform_.GetLinks().shell) shell->OnOutOfVideoMemory();
}

TRect TPlatformRenderHost::GetRootWindowRect() {
  TWindowSystemLink* windowSystem = platform_.GetLinks().windowSystem;
  // Without a window system the caller gets a default rectangle.
  return windowSystem != nullptr ? windowSystem->GetRootWindowRect() : TRect();
}

std::unique_ptr<TTextureData> TPlatformRenderHost::CreateTextureData() { return platform_.CreateTextureData(); }

}  // namespace TS50
