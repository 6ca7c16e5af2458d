#include "core/model3d/dae_reader.h"

#include "core/model3d/skeletal_animation.h"
#include "core/model3d/skeleton.h"

namespace TS50 {

TDaeReader::~TDaeReader() = default;

}  // namespace TS50
