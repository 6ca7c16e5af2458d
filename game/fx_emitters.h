// The values an effect sprite hands its particle script: four read-only members (where the sprite is on
// screen, which way is up for it, a rectangle and four free values given by the game), and the value
// function "fSin".
#pragma once

#include <cstdint>

#include "core/base/math/vec.h"
#include "core/graphics2d/particle_function.h"

namespace TS50 {

// A member of Width floats that the sprite keeps up to date; evaluating it pushes the value.
template <uint8_t Width>
class TEmitterValue : public TParticleFunction {
 public:
  uint8_t GetResultWidth(uint8_t, const uint8_t*) override { return Width; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    frame.PushResult(value_, Width);
    return true;
  }

 protected:
  float value_[Width] = {};
};

// "dLocus": the sprite's screen position.
class TEmitterLocus final : public TEmitterValue<2> {
 public:
  TS50_PARTICLE_FUNCTION(TEmitterLocus)
  TEmitterLocus() { Set(TVec2(400.0f, 300.0f)); }
  void Set(const TVec2& position);
};

// "dUp": the sprite's up direction on screen (y down), (0, -1) for an unturned sprite.
class TEmitterUp final : public TEmitterValue<2> {
 public:
  TS50_PARTICLE_FUNCTION(TEmitterUp)
  TEmitterUp() { Set(TVec2(0.0f, -1.0f)); }
  void Set(const TVec2& up);
};

// "dRect": two corners (x1, y1, x2, y2).
class TEmitterRect final : public TEmitterValue<4> {
 public:
  TS50_PARTICLE_FUNCTION(TEmitterRect)
  void Set(const TVec2& first, const TVec2& second);
};

// "dUser": four values of the game's.
class TEmitterUserParams final : public TEmitterValue<4> {
 public:
  TS50_PARTICLE_FUNCTION(TEmitterUserParams)
  void Set(const TVec4& values);
};

// "fSin": the sine of each component of its one argument, in radians; any other argument count fails.
class FSin final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FSin)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t* argWidths) override;
  bool Evaluate(TParticleStack& particle, TParticleArgs& frame) override;
};

}  // namespace TS50
