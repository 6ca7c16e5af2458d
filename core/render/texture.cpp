#include "core/render/texture.h"

namespace TS50 {

std::shared_ptr<TTexture> TTexture::GetCurrentFrame() { return std::static_pointer_cast<TTexture>(GetPtr()); }

}  // namespace TS50
