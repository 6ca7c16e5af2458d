// The outline pass: draws no surface, only the mesh's silhouette edges as screen-space strips of a
// given width and colour.
#pragma once

#include <memory>

#include "core/base/math/color.h"
#include "core/model3d/effect3d.h"

namespace TS50 {

class TInkingEffect : public T3dEffect {
 public:
  // As a new T3dEffect, with opaque black ink 3 pixels wide.
  TInkingEffect();
  TInkingEffect(const TInkingEffect& other) = default;

  static std::shared_ptr<TInkingEffect> Create() { return std::make_shared<TInkingEffect>(); }

  static TClassId ClassId();
  const char* GetTypeName() const override { return "TInkingEffect"; }
  bool IsKindOf(TClassId id) const override { return id == ClassId() || T3dEffect::IsKindOf(id); }

  std::shared_ptr<TEffect> Clone() const override;
  // Turns the material and own ambient colour into the ink colour, then applies as a 3D pass with
  // flat shading and no culling; false, so the renderer calls Draw instead of drawing the surface.
  bool Apply(TRendererImpl& backEnd, TRendererState& state) override;
  // Draws the silhouette strips of a mesh of normal vertices (format 0) over the viewport; other
  // formats, and primitives that form no triangles, draw nothing.
  void Draw(TRendererState& state, int primitiveType, const TVertexArray& vertices, const uint16_t* indices,
            int indexCount) override;
  // The 3D record plus the outline part.
  void SaveToProto(TsProtoBuf::Effect& record) const override;
  void LoadFromProto(const TString& sceneBaseName, const TsProtoBuf::Effect& record) override;

  void SetInkColor(const TColor& colour) { Change(inkColor_, colour); }
  void SetWidth(float width) { Change(width_, width); }

  const TColor& GetInkColor() const { return inkColor_; }
  float GetWidth() const { return width_; }

 private:
  TColor inkColor_{0.0f, 0.0f, 0.0f, 1.0f};
  float width_ = 3.0f;
};

}  // namespace TS50
