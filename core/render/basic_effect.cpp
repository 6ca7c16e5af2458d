/*
 * Apply and SetDefaults handle this class's sampler settings first, then hand over to TEffect,
 * whose result Apply returns.
 */
#include "core/render/basic_effect.h"

#include "core/render/d3d9/renderer_impl.h"
#include "core/render/texture.h"

namespace TS50 {

// The function's own address is the id.
TClassId TBasicEffect::ClassId() { return reinterpret_cast<TClassId>(&TBasicEffect::ClassId); }

std::shared_ptr<TEffect> TBasicEffect::Clone() const { return std::make_shared<TBasicEffect>(*this); }

bool TBasicEffect::Apply(TRendererImpl& backEnd, TRendererState& state) {
  backEnd.SetFilter(filter_);
  backEnd.SetAddressModes(addressU_, addressV_, 0);
  return TEffect::Apply(backEnd, state);
}

void TBasicEffect::SetDefaults() {
  // filter_ is not reset here and keeps its value.
  addressU_ = kAddressWrap;
  addressV_ = kAddressWrap;
  TEffect::SetDefaults();
}

}  // namespace TS50
