#include "sys/video/software/toon_programs.h"

#include <algorithm>
#include <cmath>

#include "sys/video/software/raster/texture_sampler.h"

namespace TS50::video {

namespace {

float Dot3(const ProgramRegister& a, const ProgramRegister& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Dot4(const ProgramRegister& a, const ProgramRegister& b) { return Dot3(a, b) + a[3] * b[3]; }
float Saturate(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }  // NaN reads as 0

// Vertex program: o.pos = v0 x c0..c3 (one dp4 a row); r = v1 x c4..c6 normalised; oT0 = r, oT1 = c7,
// oT2 = c8, oT3 = v2.
class ToonVertexProgram final : public VertexProgram {
 public:
  void Run(const ProgramVertexInput& input, const std::vector<ProgramRegister>& c, double clipPosition[4],
           Varyings* out) const override {
    for (int i = 0; i < 4; ++i) clipPosition[i] = Dot4(input.position, c[i]);
    ProgramRegister r{Dot3(input.normal, c[4]), Dot3(input.normal, c[5]), Dot3(input.normal, c[6]), 1.0f};
    const float lengthSquared = Dot3(r, r);
    // A zero normal stays zero rather than becoming 0 x infinity.
    const float scale = lengthSquared > 0.0f && std::isfinite(lengthSquared) ? 1.0f / std::sqrt(lengthSquared) : 0.0f;
    for (int i = 0; i < 3; ++i) r[i] *= scale;
    (*out)[0] = r;
    (*out)[1] = c[7];
    (*out)[2] = c[8];
    (*out)[3] = input.texCoord;
  }
};

// Pixel program (ps_1_4): n = the cube map on stage 0 at t0; u = saturate(t1 . (2n - 1)),
// v = saturate(t2 . (2n - 1)); colour = c3 x (c2 x base at t3) x ramp at (u, v, 0) from stage 2;
// alpha = 1.
class ToonPixelProgram final : public PixelProgram {
 public:
  Channels Shade(const ProgramSetup& setup, const Varyings& t) const override {
    const ProgramRegister n = SampleForProgram(setup.samplers[0], t[0][0], t[0][1], t[0][2]);
    const ProgramRegister expanded{2.0f * n[0] - 1.0f, 2.0f * n[1] - 1.0f, 2.0f * n[2] - 1.0f, 2.0f * n[3] - 1.0f};
    const float u = Saturate(Dot3(t[1], expanded));
    const float v = Saturate(Dot3(t[2], expanded));
    const ProgramRegister ramp = SampleForProgram(setup.samplers[2], u, v, 0.0f);
    const ProgramRegister base = SampleForProgram(setup.samplers[3], t[3][0], t[3][1], 0.0f);
    const ProgramRegister& c2 = setup.constants[2];
    const ProgramRegister& c3 = setup.constants[3];
    Channels out;
    static constexpr int kChannelOf[3] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i) {
      const float value = Saturate(c3[i] * Saturate(c2[i] * base[i]) * ramp[i]);
      out[kChannelOf[i]] = static_cast<int>(std::lround(value * 255.0f));
    }
    out[kAlpha] = 255;
    return out;
  }
};

const ToonVertexProgram kToonVertexProgram;
const ToonPixelProgram kToonPixelProgram;

}  // namespace

const VertexProgram* FindVertexProgram(BuiltInProgram program) {
  return program == BuiltInProgram::kToonVertex ? &kToonVertexProgram : nullptr;
}

const PixelProgram* FindPixelProgram(BuiltInProgram program) {
  return program == BuiltInProgram::kToonPixel ? &kToonPixelProgram : nullptr;
}

}  // namespace TS50::video
