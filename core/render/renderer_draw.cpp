// Drawing through the effect chain, and rectangle fills.
#include <algorithm>

#include "core/base/log.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/draw_cache.h"
#include "core/render/effect_2d.h"
#include "core/render/renderer.h"
#include "core/render/renderer_state.h"
#include "core/render/texture.h"

namespace TS50 {

void TRenderer::SetEffect(std::shared_ptr<TEffect> effect) {
  if (state_->in2d) return;
  // The batch was collected under the old effect and must be drawn with it. Setting the same
  // effect again keeps the batch; changes to its settings are caught by the IsDirty test in
  // DrawThroughEffects.
  if (effect != state_->currentEffect) Flush();
  state_->currentEffect = std::move(effect);
}

std::shared_ptr<T2dEffect> TRenderer::Get2dEffect() const { return state_->effect2d; }

void TRenderer::DrawVertices(int primitiveType, const TVertexArray& vertices) {
  if (!state_->in3d && !state_->in2d) {
    DebugLog("DrawVertices called when not in Begin2d or Begin3d state");
    return;
  }
  DrawThroughEffects(primitiveType, vertices, nullptr, 0);
}

void TRenderer::DrawIndexedVertices(int primitiveType, const TVertexArray& vertices, const uint16_t* indices,
                                    int indexCount) {
  if (!state_->in3d && !state_->in2d) {
    DebugLog("DrawIndexedVertices called when not in Begin2d or Begin3d state");
    return;
  }
  DrawThroughEffects(primitiveType, vertices, indices, indexCount);
}

void TRenderer::DrawThroughEffects(int primitiveType, const TVertexArray& vertices, const uint16_t* indices,
                                   int indexCount) {
  // Vertices already batched belong to the effect's earlier settings. Testing the first effect is
  // enough, since a chain of several passes leaves nothing batched after its draw.
  if (state_->currentEffect && state_->currentEffect->IsDirty()) Flush();
  // Each effect of the chain is one pass; every pass reaches the device before the next changes
  // the state. The last pass goes too, or the first pass of the next draw would join its batch
  // and draw it with the first pass's state.
  const bool multiPass = state_->currentEffect && state_->currentEffect->GetNext();
  for (std::shared_ptr<TEffect> effect = state_->currentEffect; effect;) {
    backEnd_->SetTexture(state_->SetTexture(effect->GetTexture()));
    // Apply decides who draws: false means the effect issues the draw itself, true hands the
    // vertices to the draw cache, where they may join a batch.
    if (!effect->Apply(*backEnd_, *state_)) {
      effect->Draw(*state_, primitiveType, vertices, indices, indexCount);
    } else if (indices) {
      state_->drawCache->DrawIndexed(primitiveType, vertices, indices, indexCount);
    } else {
      state_->drawCache->Draw(primitiveType, vertices);
    }
    effect = effect->GetNext();
    if (effect) Flush();
  }
  if (multiPass) Flush();
}

void TRenderer::FillCurrentTarget(const TRect& rect, const TColor& colour) {
  const TRect viewport = backEnd_->GetViewport();
  TRect area = rect;
  // Moves rect from viewport to target coordinates, then cuts it to the viewport. With a viewport
  // of (100, 50)-(300, 250), a rect of (-10, 0)-(50, 20) becomes (90, 50)-(150, 70) and then (100,
  // 50)-(150, 70).
  area.Offset(viewport.left, viewport.top);
  area.SetIntersection(area, viewport);
  if (area.left > state_->logicalWidth || area.top > state_->logicalHeight || area.right < 0 || area.bottom < 0)
    return;
  area = TRect(std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, state_->logicalWidth),
               std::min(area.bottom, state_->logicalHeight));
  backEnd_->FillRect(area.left, area.top, area.right, area.bottom, colour, nullptr);
  // The fill's own 2D block changed the projection.
  state_->projectionIs2d = false;
}

void TRenderer::FillRect(const TRect& rect, const TColor& colour, std::shared_ptr<TTexture> target) {
  // Earlier draws must land before the fill, or they would appear on top of it.
  Flush();
  if (!target) {
    FillCurrentTarget(rect, colour);
    return;
  }
  const int width = target->GetWidth();
  const int height = target->GetHeight();
  if (target->IsRenderTarget()) {
    const TRect whole(0, 0, width, height);
    // A viewport over the whole texture starts at (0, 0), so FillCurrentTarget adds no offset and
    // rect counts in the texture's own pixels.
    PushViewport(whole);
    PushClipRect(whole);
    // Refused while a frame or another pass is open, so a render-target texture can be filled only
    // between them; otherwise the fill is dropped with a log line.
    if (BeginRenderTarget(target)) {
      FillCurrentTarget(rect, colour);
      EndRenderTarget();
    } else {
      DebugLog("Attempt to draw to a render target texture with FillRect, and BeginRenderTarget() failed");
    }
    // Both pops run whether or not the pass opened, in reverse order of the pushes, to keep the
    // stacks balanced.
    PopClipRect();
    PopViewport();
    return;
  }
  if (rect.left > width || rect.top > height || rect.right < 0 || rect.bottom < 0) return;
  // Here rect is in texture pixels and ignores the viewport. For a 64 x 64 texture, (50, -5)-(80,
  // 20) is cut to (50, 0)-(64, 20).
  const TRect area(std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
                   std::min(rect.bottom, height));
  backEnd_->FillRect(area.left, area.top, area.right, area.bottom, colour, target);
}

}  // namespace TS50
