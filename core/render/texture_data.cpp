/*
 * Supplies the default PVR load, which logs both names and fails without touching the texture's
 * data.
 */
#include "core/render/texture_data.h"

#include "core/base/log.h"

namespace TS50 {

bool TTextureData::LoadPvr(const TString& colourName, const TString& alphaName) {
  DebugLog(TString::Format("PVR textures can not be loaded on devices other than iPhone. Color = %s\tAlpha = %s",
                           colourName, alphaName));
  return false;
}

}  // namespace TS50
