// The textured effect of all 2D drawing. The renderer owns one and resets it at every start of 2D;
// sprite, text, particle and game code set its texture and blend mode before drawing.
#pragma once

#include "core/render/basic_effect.h"

namespace TS50 {

class T2dEffect : public TBasicEffect {
 public:
  T2dEffect() = default;
  T2dEffect(const T2dEffect& other) = default;

  static std::shared_ptr<T2dEffect> Create() { return std::make_shared<T2dEffect>(); }

  static TClassId ClassId();
  const char* GetTypeName() const override { return "T2dEffect"; }
  bool IsKindOf(TClassId id) const override { return id == ClassId() || TBasicEffect::IsKindOf(id); }

  std::shared_ptr<TEffect> Clone() const override;
  // The textured effect's parts plus the 2D mark, which makes the record read back as a T2dEffect.
  void SaveToProto(TsProtoBuf::Effect& record) const override;
};

}  // namespace TS50
