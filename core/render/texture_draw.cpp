// Drawing textures: the quad of a draw record, built into four vertices and handed to the renderer
// with the texture on the 2D effect.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/base/settings.h"
#include "core/render/effect_2d.h"
#include "core/render/renderer.h"
#include "core/render/texture.h"
#include "core/render/vertex_helpers.h"

namespace TS50 {

namespace {

// Process-wide draw settings, written once and read by every draw.
std::atomic<bool> gNoFlipCentre{false};
// Unread is a state of its own, so the setting is looked up by the first draw that needs it and
// again after ResetDrawSettings.
enum TCullingSetting : int { kCullingUnread = -1, kCullingOff = 0, kCullingOn = 1 };
std::atomic<int> gSoftwareCulling{kCullingUnread};

// Asks for the setting once and keeps the answer, so a later change goes unnoticed until
// ResetDrawSettings puts kCullingUnread back. Two threads that both find it unread each look it up
// and store their answer.
bool IsSoftwareCullingOn() {
  int setting = gSoftwareCulling.load();
  if (setting == kCullingUnread) {
    setting = GetSettingBool("softwaretextureculling") ? kCullingOn : kCullingOff;
    gSoftwareCulling.store(setting);
  }
  return setting == kCullingOn;
}

// Texture draws round their opacity to the nearest byte.
uint32_t AlphaByte(float alpha) {
  // An alpha of 0.5 gives 127.5, which rounds to 128; the truncation in BuildQuad would give 127.
  const float scaled = alpha * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // NaN too
  return scaled >= 255.0f ? 255u : static_cast<uint32_t>(std::lround(scaled));
}

// True when the quad lies wholly outside the current clip rectangle (touching counts as inside).
bool IsOutsideClip(const TRenderer& renderer, const TColorVertex vertices[4]) {
  TRect clip = renderer.GetClipRect();
  // A clip rectangle of zero or negative width culls nothing.
  if (clip.right <= clip.left) return false;
  const TRect viewport = renderer.GetViewport();
  // The vertices are compared relative to the viewport's corner: with a viewport starting at x
  // 100, a clip edge at 150 becomes 50.
  clip.Offset(-viewport.left, -viewport.top);
  // The bounding box stands in for the quad, which may be rotated. A rotated quad that misses the
  // clip rectangle while its box overlaps it is therefore still drawn.
  float minX = vertices[0].x, maxX = vertices[0].x, minY = vertices[0].y, maxY = vertices[0].y;
  for (int k = 1; k < 4; ++k) {
    minX = std::min(minX, vertices[k].x);
    maxX = std::max(maxX, vertices[k].x);
    minY = std::min(minY, vertices[k].y);
    maxY = std::max(maxY, vertices[k].y);
  }
  return minX > static_cast<float>(clip.right) || maxX < static_cast<float>(clip.left) ||
         minY > static_cast<float>(clip.bottom) || maxY < static_cast<float>(clip.top);
}

}  // namespace

void TTexture::SetNoFlipCenter() { gNoFlipCentre.store(true); }

void TTexture::ResetDrawSettings() {
  gNoFlipCentre.store(false);
  gSoftwareCulling.store(kCullingUnread);
}

bool TTexture::GetQuad(const TDrawParams& params, TVec2 corners[4], TVec2* uvRect) {
  TVec2 unusedUV[2];
  // Callers that need only the corners may pass a null uvRect; the texture rectangle then goes to
  // the local array.
  return ComputeQuad(params, GetWidth(), GetHeight(), gNoFlipCentre.load(), corners, uvRect ? uvRect : unusedUV);
}

void TTexture::Draw(const TDrawParams& params) {
  TRenderer* renderer = TRenderer::FindInstance();
  if (!renderer || !renderer->IsIn2d()) return;
  TVec2 corners[4];
  TVec2 uvRect[2];
  if (!GetQuad(params, corners, uvRect)) return;
  TColorVertex vertices[4];
  BuildQuad(vertices, corners, uvRect, params.alpha, params.color.r, params.color.g, params.color.b);
  const uint32_t alpha = AlphaByte(params.alpha) << 24;
  // BuildQuad has truncated the opacity, so its byte is replaced by the rounded one while the
  // colour bytes stay.
  for (TColorVertex& vertex : vertices) vertex.color = (vertex.color & 0x00FFFFFFu) | alpha;
  if (IsSoftwareCullingOn() && IsOutsideClip(*renderer, vertices)) return;

  T2dEffect& effect = *renderer->Get2dEffect();
  effect.SetTexture(std::static_pointer_cast<TTexture>(GetPtr()));
  const TBlendMode previousBlend = effect.GetBlendMode();
  // A blend mode of -1 draws with whatever mode the effect has at the moment.
  const bool changeBlend = params.blendMode != -1;
  if (changeBlend) effect.SetBlendMode(static_cast<TBlendMode>(params.blendMode));
  // The vertex array only points at the local vertices, so they must not be needed after this
  // function returns.
  renderer->DrawVertices(kTriangleFan, TVertexArray::From2dVertices(vertices, 4));
  // The effect is shared by later 2D draws, which would otherwise inherit this record's blend
  // mode.
  if (changeBlend) effect.SetBlendMode(previousBlend);
}

void TTexture::DrawSprite(float x, float y, float alpha, float scale, float angle, int32_t flags) {
  TRenderer* renderer = TRenderer::FindInstance();
  if (!renderer || !renderer->IsIn2d()) return;
  TDrawParams params(TVec2(x, y), alpha, scale, flags);
  if (GetSettingBool("fixdrawsprite")) params.blendMode = kBlendNormal;
  // The rotation is added to the transform that the constructor has already set up, so it has to
  // come after it.
  params.transform.Rotate(angle);
  Draw(params);
}

}  // namespace TS50
