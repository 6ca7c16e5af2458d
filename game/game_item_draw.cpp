// Drawing a game item: its OnDraw handler's colour, alpha, texture scroll, texture window and blend mode
// (through "gShader"), its OnVertex handler's corners (through "gVertexQuad"), the lever's relaxation,
// then the static picture as a textured grid, or the animation, and the effect sprites attached to it.
#include <algorithm>
#include <array>

#include "core/app/shell_services.h"
#include "core/base/log.h"
#include "core/graphics2d/animated_texture.h"
#include "core/graphics2d/sprite.h"
#include "core/render/effect_2d.h"
#include "core/render/proxy_texture.h"
#include "core/render/renderer.h"
#include "core/window/modal_window.h"
#include "game/game_item.h"
#include "game/item_shader_lua.h"

namespace TS50 {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;

unsigned Timer() {
  const TShellServices* shell = TShellServices::Get();
  return shell != nullptr ? static_cast<unsigned>(shell->GetTimer()) : 0u;
}

// The texture coordinates of a turned atlas entry, turned back: the page holds the picture turned
// counter-clockwise, so the picture's (u, v) lies at (v, 1 - u) of the entry.
void TurnBack(TColorVertex* vertices, int count) {
  for (int i = 0; i < count; ++i) {
    const float u = vertices[i].u;
    vertices[i].u = vertices[i].v;
    vertices[i].v = 1.0f - u;
  }
}

}  // namespace

void GameItem::Draw() {
  const TBegin2dGuard block;
  ScriptHandlerSlot& onDraw = Handler(kOnDraw);
  if (onDraw.IsSet()) {
    // While the item's layer stands still (the pause, or any dialog over the room), so does its shader
    // clock: the time since the previous draw is added to its start.
    const unsigned now = Timer();
    const TModalWindow* modal = GetParentModal();
    if (modal != nullptr && modal->GetClock()->IsPaused()) shaderClockStart_ += now - lastShaderDraw_;
    lastShaderDraw_ = now;
    ShaderLua* shader = ShaderLua::GetInstance();
    shader->WriteInputs(shaderParams_);
    if (onDraw.Fire()) {
      ShaderParams params = shader->ReadOutputs();
      color_ = TColor(params.r, params.g, params.b, params.alpha);
      params.time = static_cast<float>(now - shaderClockStart_) * 0.001f;
      shaderParams_ = params;
    }
  }
  if (usageType_ == kUsageLever) RelaxLever();

  if (sprite_) DrawPicture();
  if (animatedSprite_) {
    animatedSprite_->GetDrawParams().color = color_;
    animatedSprite_->Draw(GetAnimationPlacement(), -1);
  }
  if (effectHolder_) effectHolder_->Draw(TDrawParams(), -1);
}

void GameItem::DrawPicture() {
  const float w = static_cast<float>(GetWidth());
  const float h = static_cast<float>(GetHeight());
  const std::shared_ptr<TTexture> texture = sprite_->GetTexture();

  // Scrolling wins over the texture window.
  const bool scrolled = shaderParams_.scrollX != 0.0f || shaderParams_.scrollY != 0.0f;
  const TVec2 uv0 = scrolled ? TVec2(shaderParams_.scrollX, shaderParams_.scrollY)
                             : TVec2(shaderParams_.texcoord1U, shaderParams_.texcoord1V);
  const TVec2 uv1 = scrolled ? TVec2(1.0f + shaderParams_.scrollX, 1.0f + shaderParams_.scrollY)
                             : TVec2(shaderParams_.texcoord2U, shaderParams_.texcoord2V);

  if (usesVertexQuad_) {
    // Without a handler the mesh keeps what the previous draw left.
    if (Handler(kOnVertex).Fire()) mesh_.ApplyQuad(VertexQuadLua::GetInstance()->Read(), uv0, uv1);
  } else {
    mesh_.Fill(w, h, uv0, uv1, color_);
  }
  if (angle_ != 0.0f) {
    TMat3 m;
    m.Rotate(-(angle_ * kDegreesToRadians));
    mesh_.PlaceRotated(m, TVec3(w * 0.5f + pivotOffset_.x, h * 0.5f + pivotOffset_.y, 0.0f));
  } else {
    mesh_.PlaceUnrotated();
  }

  // The renderer maps texture coordinates into an atlas page but leaves a turned entry on its side.
  TVertexArray vertices = mesh_.GetVertexArray();
  std::array<TColorVertex, ItemMesh::kCapacity> turned;
  const std::shared_ptr<TTexture> shown = texture ? texture->GetCurrentFrame() : nullptr;
  if (const auto entry = AssetCast<TProxyTexture>(shown)) {
    // Under wrap addressing a scroll or texture window shows the page around the entry: the batch
    // loaders' atlas lists leave such pictures out, and an item whose picture is there anyway says so.
    const bool windowed = uv0.x != 0.0f || uv0.y != 0.0f || uv1.x != 1.0f || uv1.y != 1.0f;
    if (windowed && !atlasReported_) {
      atlasReported_ = true;
      DebugLog(TString::Format("GameItem %s: its picture %s lies on an atlas page, where a scroll or texture "
                               "window shows the page around it; keep the picture off the atlas",
                               GetName(), entry->GetName()));
    }
    if (entry->IsRotated()) {
      std::copy_n(mesh_.vertices.begin(), mesh_.vertexCount, turned.begin());
      TurnBack(turned.data(), mesh_.vertexCount);
      vertices = TVertexArray::From2dVertices(turned.data(), mesh_.vertexCount);
    }
  }

  TRenderer* renderer = TRenderer::GetInstance();
  T2dEffect& effect = *renderer->Get2dEffect();
  effect.SetTexture(texture);
  effect.SetAddressModes(kAddressWrap, kAddressWrap);
  const TBlendMode previousBlend = effect.GetBlendMode();
  effect.SetBlendMode(static_cast<TBlendMode>(shaderParams_.blendMode));
  renderer->DrawIndexedVertices(kTriangleList, vertices, mesh_.indices.data(), mesh_.indexCount);
  // The animation and effect sprites drawn next set only their texture (and a blend mode of their own, if
  // any): they must not repeat, nor take the picture's blending.
  effect.SetAddressModes(kAddressClamp, kAddressClamp);
  effect.SetBlendMode(previousBlend);
}

TDrawParams GameItem::GetAnimationPlacement() {
  TDrawParams placement;
  const std::shared_ptr<TAnimatedTexture> frames = animatedSprite_ ? animatedSprite_->GetAnimatedTexture() : nullptr;
  const TRect bounds = frames ? frames->GetAllFramesBounds() : TRect();
  // The frames' union at the item's top-left, scaled there, then turned about the centre plus the pivot
  // offset as the picture is.
  placement.transform.Scale(scale_.x, scale_.y);
  TVec2 offset(static_cast<float>(-bounds.left) * scale_.x, static_cast<float>(-bounds.top) * scale_.y);
  if (angle_ != 0.0f) {
    const TMat3 turn = TMat3::Rotation(angle_ * kDegreesToRadians);
    placement.transform.Rotate(angle_ * kDegreesToRadians);
    const TVec2 centre(static_cast<float>(GetWidth()) * 0.5f + pivotOffset_.x,
                       static_cast<float>(GetHeight()) * 0.5f + pivotOffset_.y);
    offset = (offset - centre) * turn + centre;
  }
  placement.transform[2] = TVec3(offset, 1.0f);
  placement.alpha = color_.a;
  return placement;
}

}  // namespace TS50
