// Matrices, the scene ambient colour and lights, clip rectangles, viewports, depth clears and the
// capture texture.
#include <utility>

#include "core/render/d3d9/renderer_impl.h"
#include "core/render/draw_cache.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"
#include "core/render/renderer_state.h"
#include "core/render/texture.h"

namespace TS50 {

// Flush comes before the change, so that draws already queued go out under the old matrix; the
// other setters here keep the same order. The flag is cleared even if the matrix happens to equal
// the 2D default.
void TRenderer::SetWorldMatrix(const TMat4& matrix) {
  Flush();
  state_->worldIs2dDefault = false;
  backEnd_->SetWorldTransform(matrix);
}

void TRenderer::SetViewMatrix(const TMat4& matrix) {
  Flush();
  state_->viewIs2dDefault = false;
  backEnd_->SetViewTransform(matrix);
}

void TRenderer::SetProjectionMatrix(const TMat4& matrix) {
  Flush();
  state_->projectionIs2d = false;
  backEnd_->SetProjectionTransform(matrix);
}

// Clears projectionIs2d just as SetProjectionMatrix does, so the flag does not report a 2D
// projection set with the caller's own depth range.
void TRenderer::Set2dProjection(float zNear, float zFar) {
  Flush();
  state_->projectionIs2d = false;
  backEnd_->Set2dProjection(zNear, zFar);
}

void TRenderer::CopyWorldMatrix(TMat4* matrix) const { *matrix = backEnd_->GetWorldTransform(); }
void TRenderer::CopyViewMatrix(TMat4* matrix) const { *matrix = backEnd_->GetViewTransform(); }
void TRenderer::CopyProjectionMatrix(TMat4* matrix) const { *matrix = backEnd_->GetProjectionTransform(); }
TMat4 TRenderer::GetWorldMatrix() const { return backEnd_->GetWorldTransform(); }
TMat4 TRenderer::GetViewMatrix() const { return backEnd_->GetViewTransform(); }
TMat4 TRenderer::GetProjectionMatrix() const { return backEnd_->GetProjectionTransform(); }

// Only recorded in the scene state, as the lights are; unlike the matrices, nothing is sent to the
// back end here.
void TRenderer::SetAmbientColor(const TColor& colour) {
  Flush();
  state_->sceneState.ambient = colour;
}

TColor TRenderer::GetAmbientColor() const { return state_->sceneState.ambient; }

void TRenderer::SetSceneLights(std::vector<TLight> lights) {
  Flush();
  state_->sceneState.lights = std::move(lights);
}

// Refers to the live list, whose contents the next SetSceneLights replaces.
const std::vector<TLight>& TRenderer::GetSceneLights() const { return state_->sceneState.lights; }

// The new rectangle applies as given; it is not intersected with the one below it.
void TRenderer::PushClipRect(const TRect& rect) {
  Flush();
  state_->clipStack.push_back(rect);
  backEnd_->SetClipRect(rect);
}

void TRenderer::PopClipRect() {
  // The bottom rectangle stays, since a pop needs one beneath to return to: after pushing A and B,
  // the first pop restores A and a second does nothing.
  if (state_->clipStack.size() < 2) return;
  Flush();
  state_->clipStack.pop_back();
  backEnd_->SetClipRect(state_->clipStack.back());
}

TRect TRenderer::GetClipRect() const { return state_->clipStack.empty() ? TRect() : state_->clipStack.back(); }

// Replaces the top of the stack rather than adding to it. An unchanged rectangle skips the flush
// and keeps projectionIs2d, but is still sent to the back end.
void TRenderer::SetViewport(const TRect& rect) {
  std::vector<TRect>& stack = state_->viewportStack;
  if (stack.empty()) {
    stack.push_back(rect);
    state_->projectionIs2d = false;
    Flush();
  } else if (!(stack.back() == rect)) {
    state_->projectionIs2d = false;
    Flush();
    stack.back() = rect;
  }
  backEnd_->SetViewport(rect.left, rect.top, rect.right, rect.bottom);
}

void TRenderer::PushViewport(const TRect& rect) {
  // This entry is a placeholder that SetViewport overwrites with rect: [A] becomes [A, A], then
  // [A, B].
  state_->viewportStack.push_back(backEnd_->GetViewport());
  SetViewport(rect);
}

void TRenderer::PopViewport() {
  std::vector<TRect>& stack = state_->viewportStack;
  if (stack.size() < 2) return;
  // Must run before pop_back: [A, B] becomes [A, A], then [A]. Popping first would leave A on top,
  // and SetViewport would see no change and skip the flush and the flag.
  SetViewport(stack[stack.size() - 2]);
  stack.pop_back();
}

TRect TRenderer::GetViewport() const { return backEnd_->GetViewport(); }

TRect TRenderer::GetDrawableRect() const { return backEnd_->GetDeviceViewport(); }

void TRenderer::ClearZBuffer(float z) {
  Flush();
  backEnd_->ClearZBuffer(z);
}

void TRenderer::SetCaptureTexture(std::shared_ptr<TTexture> texture) {
  if (!texture) {
    state_->captureTexture.reset();
    return;
  }
  const TRect root = TRenderHost::Get().GetRootWindowRect();
  // A texture that differs in size from the root window or owns no pixels is ignored, and the
  // previous capture texture stays in place.
  if (texture->GetWidth() != root.Width() || texture->GetHeight() != root.Height() || !texture->GetData()) return;
  state_->captureTexture = std::move(texture);
}

std::shared_ptr<TTexture> TRenderer::GetCaptureTexture() const { return state_->captureTexture; }

}  // namespace TS50
