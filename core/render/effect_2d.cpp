/*
 * Supplies the 2D effect's class id and its cloning by copy construction.
 */
#include "core/render/effect_2d.h"

namespace TS50 {

TClassId T2dEffect::ClassId() { return reinterpret_cast<TClassId>(&T2dEffect::ClassId); }

std::shared_ptr<TEffect> T2dEffect::Clone() const { return std::make_shared<T2dEffect>(*this); }

}  // namespace TS50
