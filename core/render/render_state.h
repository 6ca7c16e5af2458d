// The render state record: what the next draw needs (the back end's pending state) or what the
// device holds (its applied state). The front end keeps one too, for the scene ambient colour and lights.
#pragma once

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "core/base/math/color.h"
#include "core/base/math/vec.h"
#include "core/render/render_types.h"

namespace TS50 {

class TAsset;

enum TLightType : int32_t {
  kLightDirectional = 0,
  kLightPoint = 1,
  kLightSpot = 2,
};

// One light: the full device light record plus an enabled flag.
struct TLight {
  TLightType type = kLightDirectional;
  TColor diffuse{1.0f, 1.0f, 1.0f, 0.0f};
  TColor specular;
  TColor ambient;
  TVec3 position;
  TVec3 direction{0.0f, 0.0f, 1.0f};
  float range = std::sqrt(FLT_MAX);
  float attenuation0 = 0.0f;
  float attenuation1 = 0.0f;
  float attenuation2 = 0.0f;
  float theta = 0.0f;
  float phi = 0.0f;
  bool enabled = true;

  bool operator==(const TLight&) const = default;
};

// The device material layout.
struct TMaterial {
  TColor diffuse;
  TColor ambient;
  TColor specular;
  TColor emissive;
  float power = 0.0f;

  bool operator==(const TMaterial&) const = default;
};

// Flags of the record hold 0 or 1, or kUnknownFlag after a reset.
constexpr int32_t kUnknownFlag = 2;
constexpr int kTextureStages = 8;

struct TRenderState {
  int32_t shadeMode;
  int32_t blendMode;
  int32_t filter;
  int32_t addressModes[kTextureStages][2];  // (U, V) per stage
  int32_t cullMode;
  std::shared_ptr<TAsset> texture;             // what to draw with: a surface or proxy texture
  std::shared_ptr<TAsset> deviceTextureOwner;  // applied state only: whose device texture stage 0 holds
  int32_t depthWrite;
  int32_t depthTest;
  int32_t writeColor;
  int32_t writeAlpha;
  int32_t alphaRef;  // 0 disables the alpha test
  std::shared_ptr<TAsset> secondaryTexture;
  std::vector<TLight> lights;
  TColor ambient;
  TMaterial material;

  // Zeroed, then reset.
  TRenderState();

  // Every value becomes one no caller sets, so the next application sends everything again.
  void Reset();
};

}  // namespace TS50
