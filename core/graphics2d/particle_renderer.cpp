/*
 * Expands each live particle record into a textured quad in arrays shared by all 2D renderers and
 * hands those quads to the renderer in chunks. Draw makes room with EnsureBuffers, fills the
 * vertices through BuildQuad and sends them with DrawGathered. An animated texture holds one
 * current frame, so its particles are gathered in runs of equal frame and each run is drawn before
 * the frame changes. The shared arrays carry nothing from one Draw to the next except their size
 * and the fixed index pattern.
 */
#include "core/graphics2d/particle_renderer.h"

#include <algorithm>
#include <cmath>

#include "core/base/math/color.h"
#include "core/base/settings.h"
#include "core/graphics2d/animated_texture.h"
#include "core/render/effect_2d.h"
#include "core/render/render_types.h"
#include "core/render/renderer.h"

namespace TS50 {

namespace {

// Shared by every 2D particle renderer; they exist from the first draw until the last renderer goes.
std::vector<TColorVertex> gVertices;
std::vector<uint16_t> gIndices;
int gRendererCount = 0;

// Corner offsets and texture coordinates of a quad, and the corner order of its two triangles.
constexpr float kCornerX[4] = {-0.5f, 0.5f, -0.5f, 0.5f};
constexpr float kCornerY[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
// Both triangles share the edge between corners 1 and 2 and wind the same way.
constexpr int kTriangleCorners[6] = {0, 1, 2, 1, 3, 2};

// The frame a particle shows; -1 when its frame member is no frame number at all.
int FrameOf(float frame) {
  // The negated test also catches NaN, which fails both comparisons. Converting a float outside
  // the int range would be undefined.
  if (!(frame > -2147483648.0f && frame < 2147483648.0f)) return -1;
  return static_cast<int>(frame);
}

}  // namespace

T2dParticleRenderer::T2dParticleRenderer()
    : sixVertices_(GetSettingBool("brokenindexedverts")) {
  ++gRendererCount;
}

T2dParticleRenderer::~T2dParticleRenderer() {
  if (--gRendererCount == 0) {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<TColorVertex>().swap(gVertices);
    std::vector<uint16_t>().swap(gIndices);
  }
}

int T2dParticleRenderer::GetSharedVertexCapacity() { return static_cast<int>(gVertices.size()); }
int T2dParticleRenderer::GetSharedIndexCount() { return static_cast<int>(gIndices.size()); }

TString T2dParticleRenderer::GetInitScript() {
  return "pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\npColor = Allocate(4);\n"
         "pFrame = Allocate(1);\n";
}

void T2dParticleRenderer::SetOption(const TString& name, const std::vector<float>& values) {
  if (name == TString("blendmode") && !values.empty()) {
    const float mode = values[0];
    blendMode_ = mode > -2147483648.0f && mode < 2147483648.0f ? static_cast<int>(mode) : 0;
  }
}

void T2dParticleRenderer::SetTexture(std::shared_ptr<TTexture> texture) {
  // The size has to be read before the move empties the pointer. A null texture leaves the
  // previous size in place.
  if (texture) textureSize_ = TVec2(static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
  texture_ = std::move(texture);
}

void T2dParticleRenderer::EnsureBuffers(int capacity) {
  const size_t perParticle = sixVertices_ ? 6 : 4;
  const size_t need = perParticle * static_cast<size_t>(capacity);
  if (gVertices.size() >= need) return;
  // Old contents can go, since Draw refills from the start. With four vertices per particle,
  // capacity 100 needs 400 vertices, so 800 are made along with 1200 indices, enough for 200
  // quads.
  gVertices.assign(need * 2, TColorVertex{});
  gIndices.clear();
  if (sixVertices_) return;
  // Quad q's vertices start at 4 (q mod kQuadsPerDraw): each draw call starts its own vertices at 0.
  gIndices.resize(6 * 2 * static_cast<size_t>(capacity));
  for (size_t q = 0; q < gIndices.size() / 6; ++q) {
    // The highest quad of a chunk starts at 4 * 16383 = 65532 and its last corner is 65535, the
    // largest 16-bit value. Quad 16384 starts at 0 again.
    const uint16_t k = static_cast<uint16_t>(4 * (q % kQuadsPerDraw));
    for (int i = 0; i < 6; ++i) gIndices[q * 6 + i] = static_cast<uint16_t>(k + kTriangleCorners[i]);
  }
}

// The up vector turns the corner offsets, and its length scales them too, as it is not normalised.
// With the default up (0, -1) the quad stands upright: a 20 by 10 texture at scale 2 puts corner 0
// at (cx - 20, cy - 10).
void T2dParticleRenderer::BuildQuad(TColorVertex* vertices, const float* particle, const TVec3& c,
                                    float alpha) const {
  const float scale = particle[kScale];
  const float sx = textureSize_.x * scale;
  const float sy = textureSize_.y * scale;
  const float cx = particle[kPosition] + c.x;
  const float cy = particle[kPosition + 1] + c.y;
  const float ux = particle[kUp];
  const float uy = particle[kUp + 1];
  TColor32 color(TColor(particle[kColor], particle[kColor + 1], particle[kColor + 2], particle[kColor + 3]));
  // The fade multiplies the 8-bit alpha and drops the fraction, so 255 at 0.5 gives 127. Clamping
  // comes before the conversion to int, so a fade above 1 cannot exceed 255.
  const float faded = std::clamp(std::trunc(static_cast<float>(color.Alpha()) * alpha), 0.0f, 255.0f);
  color.SetAlpha(static_cast<int>(faded));
  TColorVertex corners[4];
  for (int i = 0; i < 4; ++i) {
    const float ox = kCornerX[i];
    const float oy = kCornerY[i];
    corners[i] = TColorVertex{cx - ox * sx * uy - oy * sy * ux, cy - oy * sy * uy + ox * sx * ux, c.z, color.argb,
                              ox + 0.5f, oy + 0.5f};
  }
  if (sixVertices_) {
    for (int i = 0; i < 6; ++i) vertices[i] = corners[kTriangleCorners[i]];
  } else {
    std::copy(corners, corners + 4, vertices);
  }
}

void T2dParticleRenderer::DrawGathered(int count) const {
  TRenderer* renderer = TRenderer::FindInstance();
  if (renderer == nullptr) return;
  const int perParticle = sixVertices_ ? 6 : 4;
  // The vertex pointer moves on with each chunk while the indices start from the beginning again,
  // because they repeat per chunk. 20000 quads go out as 16384 and then 3616.
  for (int start = 0; start < count; start += kQuadsPerDraw) {
    const int quads = std::min(kQuadsPerDraw, count - start);
    const TVertexArray vertices =
        TVertexArray::From2dVertices(gVertices.data() + static_cast<size_t>(start) * perParticle, quads * perParticle);
    if (sixVertices_)
      renderer->DrawVertices(kTriangleList, vertices);
    else
      renderer->DrawIndexedVertices(kTriangleList, vertices, gIndices.data(), quads * 6);
  }
}

void T2dParticleRenderer::Draw(const TVec3* origin, float alpha, TQmList<float*>* live, int capacity) {
  TRenderer* renderer = TRenderer::FindInstance();
  if (capacity <= 0 || renderer == nullptr || live == nullptr) return;
  const std::shared_ptr<T2dEffect> effect = renderer->Get2dEffect();
  EnsureBuffers(capacity);
  effect->SetTexture(texture_);
  effect->SetBlendMode(static_cast<TBlendMode>(blendMode_));
  // Half a pixel: texel centres of the device sit at integer coordinates.
  const TVec3 o(origin->x - 0.5f, origin->y - 0.5f, origin->z);
  const int perParticle = sixVertices_ ? 6 : 4;
  const int limit = capacity;
  int gathered = 0;
  const std::shared_ptr<TAnimatedTexture> animated = TAnimatedTexture::Cast(texture_);
  if (!animated) {
    for (float* particle : *live) {
      // The arrays are only sure to hold capacity particles, so a longer list is cut off here.
      if (gathered == limit) break;
      BuildQuad(&gVertices[static_cast<size_t>(gathered++) * perParticle], particle, o, alpha);
    }
  } else {
    // Frame 0 is the reference that the other frames are aligned to.
    const TPoint r0 = animated->GetFrameRegPoint(0);
    const TRect source0 = animated->GetFrameSourceRect(0);
    const float w0 = static_cast<float>(source0.right - source0.left);
    const float h0 = static_cast<float>(source0.bottom - source0.top);
    const int frameCount = animated->GetFrameCount();
    int previous = -1;
    TPoint rf;
    for (float* particle : *live) {
      if (gathered == limit) break;
      const int frame = FrameOf(particle[kFrame]);
      // A particle on no valid frame is not drawn.
      if (frame < 0 || frame >= frameCount) continue;
      if (frame != previous) {
        // These quads belong to the previous frame and must be drawn before SetFrame switches the
        // texture. Particles on frames 0, 0, 1, 0 therefore take three draws.
        if (gathered > 0) DrawGathered(gathered);
        gathered = 0;
        animated->SetFrame(frame);
        rf = animated->GetFrameRegPoint(frame);
        // BuildQuad and the offset below use this size, so it is refreshed whenever the frame
        // changes.
        textureSize_ = TVec2(static_cast<float>(animated->GetWidth()), static_cast<float>(animated->GetHeight()));
        previous = frame;
      }
      const float s = particle[kScale];
      // Shifts the centre so that an upright quad keeps its registration point where frame 0 has
      // it. With scale 2, registration x 10 against 4 and width 20 against 30, the shift is 12 +
      // 10 = 22. The left edge is then at -8 and the registration point at -8 + 8 = 0, the same as
      // frame 0's -20 + 20.
      const TVec3 c(o.x + s * static_cast<float>(r0.x - rf.x) + s * (textureSize_.x - w0) / 2.0f,
                    o.y + s * static_cast<float>(r0.y - rf.y) + s * (textureSize_.y - h0) / 2.0f, 1.0f);
      BuildQuad(&gVertices[static_cast<size_t>(gathered++) * perParticle], particle, c, alpha);
    }
  }
  if (gathered > 0) DrawGathered(gathered);
  // Puts the shared effect back to normal blending so that later drawing does not inherit this
  // mode.
  effect->SetBlendMode(kBlendNormal);
}

}  // namespace TS50
