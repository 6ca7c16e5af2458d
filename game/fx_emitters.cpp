#include "game/fx_emitters.h"

#include <cmath>

namespace TS50 {

void TEmitterLocus::Set(const TVec2& position) {
  value_[0] = position.x;
  value_[1] = position.y;
}

void TEmitterUp::Set(const TVec2& up) {
  value_[0] = up.x;
  value_[1] = up.y;
}

void TEmitterRect::Set(const TVec2& first, const TVec2& second) {
  value_[0] = first.x;
  value_[1] = first.y;
  value_[2] = second.x;
  value_[3] = second.y;
}

void TEmitterUserParams::Set(const TVec4& values) {
  value_[0] = values.x;
  value_[1] = values.y;
  value_[2] = values.z;
  value_[3] = values.w;
}

uint8_t FSin::GetResultWidth(uint8_t argc, const uint8_t* argWidths) {
  // The first argument's width even for a wrong count: the call is refused when it runs, not compiled away.
  return argc > 0 ? argWidths[0] : 0;
}

bool FSin::Evaluate(TParticleStack&, TParticleArgs& frame) {
  if (frame.ArgCount() != 1) return false;
  const uint8_t width = frame.ArgWidth(0);
  float* result = frame.ResultSlot(width);
  if (result == nullptr) return false;
  // The slot is the argument itself: each float is read before it is overwritten.
  const float* argument = frame.ArgFloats(0);
  for (int i = 0; i < width; ++i) result[i] = std::sin(argument[i]);
  frame.CommitResult(width);
  return true;
}

}  // namespace TS50
