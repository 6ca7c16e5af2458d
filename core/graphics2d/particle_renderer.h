// Particle renderers: they define the first members of every particle record (defaults and the Lua
// text that allocates them) and turn the live particles into geometry. T2dParticleRenderer draws each
// particle as a textured, coloured quad, positioned, turned and scaled by the particle's members, out
// of vertex and index arrays that all 2D particle renderers share.
#pragma once

#include <memory>
#include <vector>

#include "core/base/math/vec.h"
#include "core/base/qmlist.h"
#include "core/base/string.h"
#include "core/render/vertex_array.h"

namespace TS50 {

class TTexture;

class TParticleRenderer {
 public:
  virtual ~TParticleRenderer() = default;
  virtual void Draw(const TVec3* origin, float alpha, TQmList<float*>* live, int capacity) = 0;
  virtual void SetTexture(std::shared_ptr<TTexture> texture) = 0;
  virtual void SetOption(const TString& name, const std::vector<float>& values) = 0;
  // The default values of the renderer's members, GetFloatsPerParticle of them.
  virtual const float* GetDefaults() = 0;
  virtual int GetFloatsPerParticle() = 0;
  virtual TString GetInitScript() = 0;
};

class T2dParticleRenderer : public TParticleRenderer {
 public:
  // Offsets of the members in the record, in the order the init script allocates them.
  enum TMember { kPosition = 0, kUp = 2, kScale = 4, kColor = 5, kFrame = 9, kMemberFloats = 10 };
  // Quads per draw call: 16-bit indices reach 65,536 vertices.
  static constexpr int kQuadsPerDraw = 16384;

  T2dParticleRenderer();
  ~T2dParticleRenderer() override;
  T2dParticleRenderer(const T2dParticleRenderer&) = delete;
  T2dParticleRenderer& operator=(const T2dParticleRenderer&) = delete;

  void Draw(const TVec3* origin, float alpha, TQmList<float*>* live, int capacity) override;
  void SetTexture(std::shared_ptr<TTexture> texture) override;
  // "blendmode" sets the blend mode to the first value; other names are ignored.
  void SetOption(const TString& name, const std::vector<float>& values) override;
  const float* GetDefaults() override { return defaults_; }
  int GetFloatsPerParticle() override { return kMemberFloats; }
  TString GetInitScript() override;

  int GetBlendMode() const { return blendMode_; }
  TVec2 GetTextureSize() const { return textureSize_; }
  // Without a texture every particle is drawn as a flat square of its colour.
  bool HasTexture() const { return texture_ != nullptr; }

  // The shared arrays' sizes (tests).
  static int GetSharedVertexCapacity();
  static int GetSharedIndexCount();

 private:
  // Grows the shared arrays to twice the need of capacity particles.
  void EnsureBuffers(int capacity);
  // The particle's quad around c into the next vertices (4, or 6 in six-vertex mode).
  void BuildQuad(TColorVertex* vertices, const float* particle, const TVec3& c, float alpha) const;
  // Draws the first count quads of the shared vertex array, in chunks the 16-bit indices can reach.
  void DrawGathered(int count) const;

  int blendMode_ = 0;
  TVec2 textureSize_{1.0f, 1.0f};
  float defaults_[kMemberFloats] = {0.0f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
  std::shared_ptr<TTexture> texture_;
  // "brokenindexedverts": six vertices per particle as a plain triangle list, no index array.
  bool sixVertices_ = false;
};

}  // namespace TS50
