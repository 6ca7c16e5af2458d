// Viewport, render-target size, scissor, the 2D projection and depth clears.
#include <algorithm>

#include "core/render/d3d9/device_errors.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/render_host.h"

namespace TS50 {

using namespace video;

// Without a device the rectangle is only stored. With one, a refused viewport restores the
// previous rectangle, so viewport_ keeps describing what the device uses.
void TRendererImpl::SetViewport(int left, int top, int right, int bottom) {
  const TRect previous = viewport_;
  viewport_ = TRect(left, top, right, bottom);
  if (Device() && !ApplyViewport()) viewport_ = previous;
}

// Clamps viewport_ to the target, then shifts and scales it into device pixels. On an 800x600
// target, (-10, 0, 900, 700) becomes (0, 0, 800, 600). The member itself stays unclamped, because
// Set2dProjection needs the part that was cut off.
bool TRendererImpl::ApplyViewport() {
  const int width = targetRect_.Width();
  const int height = targetRect_.Height();
  const int left = std::max(0, std::min(viewport_.left, width - 1));
  const int top = std::max(0, std::min(viewport_.top, height - 1));
  // Right is never below left, so a rectangle outside the target gives an empty size rather than a
  // negative one.
  const int right = std::max(left, std::min(viewport_.right, width));
  const int bottom = std::max(top, std::min(viewport_.bottom, height));

  TRenderHost& host = TRenderHost::Get();
  const TPoint offset = IsDrawingToScreen() ? host.GetLetterboxOffset() : TPoint();
  int x = left + offset.x;
  int y = top + offset.y;
  int w = right - left;
  int h = bottom - top;
  float scale = 1.0f;
  if (host.GetViewportScale(&scale)) {
    x = RoundToInt(static_cast<float>(x) * scale);
    y = RoundToInt(static_cast<float>(y) * scale);
    w = RoundToInt(static_cast<float>(w) * scale);
    h = RoundToInt(static_cast<float>(h) * scale);
    // Guards the divisions below. The window size is in unscaled units: at scale 0.5 and window
    // width 800, x = 50 and w = 400 reach 450 / 0.5 = 900, so w is cut to 400 - 50 = 350.
    if (scale != 0.0f) {
      const TPoint window = host.GetWindowSize();
      if (static_cast<float>(window.x) < static_cast<float>(x + w) / scale)
        w = std::max(0, RoundToInt(static_cast<float>(window.x) * scale) - x);
      if (static_cast<float>(window.y) < static_cast<float>(y + h) / scale)
        h = std::max(0, RoundToInt(static_cast<float>(window.y) * scale) - y);
    }
  }
  // The members are unsigned, so a negative value would wrap to a huge one without the clamp to
  // zero.
  const D3DVIEWPORT9 deviceViewport = {static_cast<DWORD>(std::max(0, x)), static_cast<DWORD>(std::max(0, y)),
                                       static_cast<DWORD>(std::max(0, w)), static_cast<DWORD>(std::max(0, h)), 0.0f,
                                       1.0f};
  return CheckDeviceCall(Device()->SetViewport(&deviceViewport));
}

// Asks the device, so the result includes the clamping, letterbox offset and scale of
// ApplyViewport and can differ from viewport_. No device or a failed call gives a default
// rectangle.
TRect TRendererImpl::GetDeviceViewport() const {
  D3DVIEWPORT9 viewport{};
  IDirect3DDevice9* device = Device();
  if (device == nullptr || FAILED(device->GetViewport(&viewport))) return TRect();
  // The device takes no viewport reaching past the largest image, so the sums stay small.
  const int left = static_cast<int>(viewport.X);
  const int top = static_cast<int>(viewport.Y);
  return TRect(left, top, left + static_cast<int>(viewport.Width), top + static_cast<int>(viewport.Height));
}

void TRendererImpl::SetTargetSize(int width, int height) {
  // Must come first, since ApplyViewport clamps the new viewport to targetRect_.
  targetRect_ = TRect(0, 0, width, height);
  SetViewport(0, 0, width, height);
}

void TRendererImpl::SetClipRect(const TRect& rect) {
  IDirect3DDevice9* device = Device();
  if (!device) return;
  TRect scissor = rect;
  if (IsDrawingToScreen()) {
    const TPoint offset = TRenderHost::Get().GetLetterboxOffset();
    scissor.Offset(offset.x, offset.y);
  }
  const RECT deviceRect = {scissor.left, scissor.top, scissor.right, scissor.bottom};
  CheckDeviceCall(device->SetScissorRect(&deviceRect));
  // Compares the rectangle before the letterbox shift, as targetRect_ is unshifted too. One edge
  // inside the target is enough: on 800x600, (0, 0, 800, 300) enables the test, while the full
  // rectangle turns it off.
  const bool inside = targetRect_.left < rect.left || rect.right < targetRect_.right || targetRect_.top < rect.top ||
                      rect.bottom < targetRect_.bottom;
  cache_.SetRenderState(device, D3DRS_SCISSORTESTENABLE, inside ? TRUE : FALSE);
}

void TRendererImpl::Set2dProjection(float zNear, float zFar) {
  // The visible part of the viewport, in viewport coordinates.
  const float x0 = viewport_.left < targetRect_.left ? static_cast<float>(targetRect_.left - viewport_.left) : 0.0f;
  const float y0 = viewport_.top < targetRect_.top ? static_cast<float>(targetRect_.top - viewport_.top) : 0.0f;
  const float x1 = static_cast<float>(viewport_.right > targetRect_.right ? targetRect_.right - viewport_.left
                                                                          : viewport_.right - viewport_.left);
  const float y1 = static_cast<float>(viewport_.bottom > targetRect_.bottom ? targetRect_.bottom - viewport_.top
                                                                            : viewport_.bottom - viewport_.top);
  // Every edge moves by half a pixel, which puts texel centres on pixel centres.
  TMat4 projection;
  // The bottom edge is passed before the top one, which makes y grow downwards.
  projection.SetOrthoOffCenter(x0 + 0.5f, x1 + 0.5f, y1 + 0.5f, y0 + 0.5f, zNear, zFar);
  SetProjectionTransform(projection);
}

void TRendererImpl::ClearZBuffer(float z) {
  IDirect3DDevice9* device = Device();
  if (!device) return;
  // Clear without rectangles reaches only the current viewport, so the whole target is set for its
  // duration. The old viewport is read from the device because viewport_ lacks the offset and
  // scale.
  D3DVIEWPORT9 previous{};
  CheckDeviceCall(device->GetViewport(&previous));
  const D3DVIEWPORT9 whole = {0, 0, static_cast<DWORD>(std::max(0, targetRect_.Width())),
                              static_cast<DWORD>(std::max(0, targetRect_.Height())), 0.0f, 1.0f};
  CheckDeviceCall(device->SetViewport(&whole));
  CheckDeviceCall(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, z, 0));
  CheckDeviceCall(device->SetViewport(&previous));
}

}  // namespace TS50
