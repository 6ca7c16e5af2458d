// The platform object: the device cursor, the clipboard, the dialog-box mode and the device's state.
#include <string>

#include "core/base/log.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/renderer.h"
#include "core/render/texture.h"
#include "core/render/texture_data.h"
#include "platform/platform.h"

namespace TS50 {
namespace {

// The line of the platform's dialog-box-mode error.
constexpr int kDialogBoxModeLine = 3038;

}  // namespace

void TWinPlatform::ShowCursor(bool show) {
  // The wish is recorded even while no device exists, and SetCursor sends it to the device later.
  // A repeated value returns here without reaching the device.
  if (show == cursorShown_) return;
  cursorShown_ = show;
  if (video::IDirect3DDevice9* device = framework_.GetD3D9Device()) device->ShowCursor(show ? 1 : 0);
}

// With a texture the device cursor shows it; without, the system arrow. Kept so that a device reset can
// apply it again.
void TWinPlatform::SetCursor(std::shared_ptr<TTexture> texture, int hotX, int hotY) {
  // The move leaves the parameter empty, so the lines below must read the member instead.
  cursorTexture_ = std::move(texture);
  hotX_ = hotX;
  hotY_ = hotY;
  TRenderer* renderer = TRenderer::FindInstance();
  if (cursorTexture_ != nullptr && renderer != nullptr) {
    renderer->GetBackEnd().SetCursorTexture(cursorTexture_, hotX, hotY);
  }
  framework_.SetDeviceCursorToSystemArrow(cursorTexture_ == nullptr);
  // Sends the recorded visibility again after the image changes; ShowCursor could not do this, as
  // it returns early on an unchanged value.
  if (video::IDirect3DDevice9* device = framework_.GetD3D9Device()) device->ShowCursor(cursorShown_ ? 1 : 0);
}

bool TWinPlatform::SetClipboardText(const TString& text) {
  return framework_.SetClipboardText(std::string(text.CStr(), static_cast<size_t>(text.ByteLength())));
}

TString TWinPlatform::GetClipboardText() {
  std::string text;
  // A failed read gives an empty string, which the caller cannot tell from an empty clipboard
  // text.
  if (!framework_.GetClipboardText(&text)) return TString();
  return TString(text.c_str(), static_cast<int>(text.size()));
}

void TWinPlatform::SetDialogBoxMode(bool on) {
  // The framework gets the flag before the device is looked up, so it is set even when there is no
  // device or the device refuses the mode.
  framework_.SetDialogBoxModeFlag(on);
  video::IDirect3DDevice9* device = framework_.GetD3D9Device();
  if (device == nullptr) return;
  video::HRESULT result = device->SetDialogBoxMode(on ? 1 : 0);
  if (video::SUCCEEDED(result)) return;
  DebugLog(TString::Format("pd3dDevice->SetDialogBoxMode(%d) failed", on ? 1 : 0));
  TRenderer* renderer = TRenderer::FindInstance();
  if (renderer != nullptr && renderer->IsInDrawBlock()) {
    DebugLog("Trying again while not IN DRAW");
    // The device call is repeated outside the draw block. BeginDraw comes before the result is
    // tested, so the block the caller had open is begun again whether or not the retry succeeded.
    renderer->EndDraw(false);
    result = device->SetDialogBoxMode(on ? 1 : 0);
    renderer->BeginDraw();
    if (video::SUCCEEDED(result)) return;
    DebugLog(TString::Format("pd3dDevice->SetDialogBoxMode(%d) still failed", on ? 1 : 0));
  }
  ReportPlatformDxError(result, kDialogBoxModeLine);
}

std::unique_ptr<TTextureData> TWinPlatform::CreateTextureData() {
  return links_.textures != nullptr ? links_.textures->CreateTextureData() : nullptr;
}

bool TWinPlatform::IsDeviceOk() const {
  // With a renderer, its back end alone decides; without one, the device must exist and not be
  // marked lost.
  TRenderer* renderer = TRenderer::FindInstance();
  if (renderer != nullptr) return renderer->GetBackEnd().IsDeviceOk();
  return framework_.GetD3D9Device() != nullptr && !framework_.IsDeviceLost();
}

bool IsDeviceUsable() {
  const TWinPlatform* platform = TWinPlatform::GetInstance();
  return platform != nullptr && platform->IsDeviceOk();
}

}  // namespace TS50
