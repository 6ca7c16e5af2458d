#include "core/model3d/inking_effect.h"

#include <algorithm>
#include <vector>

#include "core/model3d/schema_conversions.h"
#include "core/model3d/silhouette.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/draw_cache.h"
#include "core/render/renderer.h"
#include "core/render/renderer_state.h"
#include "schema/effect.pb.h"

namespace TS50 {

namespace {

// The triangle list a strip or fan forms, in a scratch list kept for the next draw (drawing runs on the
// main thread only). Triangles with a repeated corner, which only join strips, are left out.
const std::vector<uint16_t>& TrianglesOf(int primitiveType, const uint16_t* indices, int cornerCount) {
  static std::vector<uint16_t> list;
  list.clear();
  const auto corner = [&](int k) { return indices ? indices[k] : static_cast<uint16_t>(k); };
  for (int k = 0; k + 2 < cornerCount; ++k) {
    const uint16_t a = primitiveType == kTriangleFan ? corner(0) : corner(k);
    const uint16_t b = corner(k + 1), c = corner(k + 2);
    if (a == b || b == c || a == c) continue;
    list.insert(list.end(), {a, b, c});
  }
  return list;
}

}  // namespace

TInkingEffect::TInkingEffect() = default;

TClassId TInkingEffect::ClassId() { return reinterpret_cast<TClassId>(&TInkingEffect::ClassId); }

std::shared_ptr<TEffect> TInkingEffect::Clone() const { return std::make_shared<TInkingEffect>(*this); }

bool TInkingEffect::Apply(TRendererImpl& backEnd, TRendererState& state) {
  // The ink is flat colour: every material colour and the ambient light are the ink.
  SetMaterial(TMaterial{inkColor_, inkColor_, inkColor_, inkColor_, 0.0f});
  SetAmbient(inkColor_);
  SetUseAmbient(true);
  T3dEffect::Apply(backEnd, state);
  backEnd.SetShadeMode(kShadeFlat);
  backEnd.SetCullMode(kCullNone);
  return false;
}

void TInkingEffect::Draw(TRendererState& state, int primitiveType, const TVertexArray& vertices,
                         const uint16_t* indices, int indexCount) {
  // Only normal vertices carry what an outline needs; a colour-vertex mesh has no normals.
  if (vertices.GetFormat() != kFormatNormal || vertices.GetVertices() == nullptr || vertices.GetCount() <= 0) return;
  const int cornerCount = indices ? std::max(indexCount, 0) : vertices.GetCount();
  const uint16_t* listIndices = indices;
  int listCount = cornerCount;
  switch (primitiveType) {
    case kTriangleList:
      break;
    case kTriangleStrip:
    case kTriangleFan: {
      const std::vector<uint16_t>& list = TrianglesOf(primitiveType, indices, cornerCount);
      listIndices = list.data();
      listCount = static_cast<int>(list.size());
      break;
    }
    default:  // points and lines enclose no surface
      return;
  }
  if (listCount == 0) return;

  TSilhouette silhouette(width_, inkColor_);
  int outlineCount = 0;
  const TColorVertex* outline =
      silhouette.Build(static_cast<const TNormalVertex*>(vertices.GetVertices()), static_cast<uint32_t>(vertices.GetCount()),
                       listIndices, static_cast<uint32_t>(listCount), outlineCount);
  if (outline == nullptr || outlineCount == 0) return;

  TRenderer& renderer = *TRenderer::GetInstance();
  const TMat4 world = renderer.GetWorldMatrix(), view = renderer.GetViewMatrix(),
             projection = renderer.GetProjectionMatrix();
  const TRect viewport = renderer.GetViewport();
  TMat4 screen;
  screen.SetOrthoOffCenter(0.0f, static_cast<float>(viewport.Width()), static_cast<float>(viewport.Height()), 0.0f,
                           0.0f, 1.0f);
  renderer.SetWorldMatrix(TMat4());
  renderer.SetViewMatrix(TMat4());
  renderer.SetProjectionMatrix(screen);
  state.drawCache->Draw(kTriangleList, TVertexArray::From2dVertices(outline, outlineCount));
  // The setters flush the outline with the screen transforms before restoring the mesh's.
  renderer.SetWorldMatrix(world);
  renderer.SetViewMatrix(view);
  renderer.SetProjectionMatrix(projection);
}

void TInkingEffect::SaveToProto(TsProtoBuf::Effect& record) const {
  TsProtoBuf::InkingEffect& part = *record.mutable_inking_effect();
  ColorToProto(inkColor_, *part.mutable_ink_color());
  part.set_width(width_);
  T3dEffect::SaveToProto(record);
}

void TInkingEffect::LoadFromProto(const TString& sceneBaseName, const TsProtoBuf::Effect& record) {
  T3dEffect::LoadFromProto(sceneBaseName, record);
  const TsProtoBuf::InkingEffect& part = record.inking_effect();
  SetWidth(part.width());
  TColor ink;
  ColorFromProto(part.ink_color(), ink);
  SetInkColor(ink);
}

}  // namespace TS50
