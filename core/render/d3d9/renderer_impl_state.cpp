// Applying the pending render state: only what differs from the applied state reaches the device.
#include "core/base/log.h"
#include "core/render/d3d9/device_errors.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/null_texture.h"
#include "core/render/proxy_texture.h"
#include "core/render/texture_data.h"

namespace TS50 {

using namespace video;

namespace {

D3DCOLORVALUE ToDeviceColor(const TColor& colour) { return {colour.r, colour.g, colour.b, colour.a}; }

// The struct starts zeroed, and a type other than point or spot becomes directional, for which
// Direct3D ignores position, range and attenuation. Those members can therefore be filled without
// looking at the type.
D3DLIGHT9 ToDeviceLight(const TLight& light) {
  D3DLIGHT9 result{};
  switch (light.type) {
    case kLightPoint:
      result.Type = D3DLIGHT_POINT;
      break;
    case kLightSpot:
      result.Type = D3DLIGHT_SPOT;
      break;
    default:
      result.Type = D3DLIGHT_DIRECTIONAL;
      break;
  }
  result.Diffuse = ToDeviceColor(light.diffuse);
  result.Specular = ToDeviceColor(light.specular);
  result.Ambient = ToDeviceColor(light.ambient);
  result.Position = {light.position.x, light.position.y, light.position.z};
  result.Direction = {light.direction.x, light.direction.y, light.direction.z};
  result.Range = light.range;
  // Falloff is the exponent on the fade between a spot light's inner cone Theta and outer cone
  // Phi; 1.0 leaves the ratio as it is. Other light types ignore it.
  result.Falloff = 1.0f;
  result.Attenuation0 = light.attenuation0;
  result.Attenuation1 = light.attenuation1;
  result.Attenuation2 = light.attenuation2;
  result.Theta = light.theta;
  result.Phi = light.phi;
  return result;
}

// The initialiser is positional, in the member order of D3DMATERIAL9: diffuse, ambient, specular,
// emissive, power. Swapping two colours would still compile.
D3DMATERIAL9 ToDeviceMaterial(const TMaterial& material) {
  return {ToDeviceColor(material.diffuse), ToDeviceColor(material.ambient), ToDeviceColor(material.specular),
          ToDeviceColor(material.emissive), material.power};
}

}  // namespace

// Compares pending_ with applied_ group by group, sends what differs and records it in applied_.
// The order matters: the helpers for blending and texture stages read values from applied_ that
// earlier steps have just stored.
void TRendererImpl::ApplyState() {
  IDirect3DDevice9* device = Device();
  // Leaving here keeps applied_ untouched, so the differences are still there for the next call.
  if (deviceLossSeen_ || !device) return;
  bool stagesNeedSetup = false;

  // The blend states depend on both write flags, so a change of either applies the mode again.
  if (pending_.writeAlpha != applied_.writeAlpha) {
    // Stored before the blend step below, because ApplyBlendMode reads both write flags from
    // applied_, not from pending_.
    applied_.writeAlpha = pending_.writeAlpha;
    applied_.blendMode = -1;
  }
  if (!(pending_.ambient == applied_.ambient)) {
    applied_.ambient = pending_.ambient;
    CheckDeviceCall(device->SetRenderState(D3DRS_AMBIENT, TColor32(applied_.ambient).argb));
  }
  if (pending_.writeColor != applied_.writeColor) {
    applied_.writeColor = pending_.writeColor;
    applied_.blendMode = -1;
  }

  const std::shared_ptr<TAsset> placeholder = TNullTexture::GetInstance();
  // The placeholder replaces null in the comparison. ApplyToonShading clears applied_.texture, so
  // even a draw without a texture then differs from it and has stage 0 set again, which removes
  // the cube map left there.
  const std::shared_ptr<TAsset> wanted = pending_.texture ? pending_.texture : placeholder;
  if (wanted != applied_.texture) {
    applied_.texture = wanted;
    ApplyTexture();
    stagesNeedSetup = true;
  }

  // The mode is recorded only if the helper reports success; after a failure the two values still
  // differ and the next call tries again. The cull mode below works the same way.
  if (pending_.shadeMode != applied_.shadeMode && ApplyShadeMode(pending_.shadeMode)) {
    applied_.shadeMode = pending_.shadeMode;
    stagesNeedSetup = true;
  }
  if (pending_.blendMode != applied_.blendMode) {
    ApplyBlendMode(pending_.blendMode);
    applied_.blendMode = pending_.blendMode;
    stagesNeedSetup = true;
  }
  if (pending_.alphaRef != applied_.alphaRef) {
    ApplyAlphaTest(pending_.alphaRef);
    applied_.alphaRef = pending_.alphaRef;
  }
  if (pending_.filter != applied_.filter) {
    ApplyFilter(pending_.filter);
    applied_.filter = pending_.filter;
  }
  if (pending_.cullMode != applied_.cullMode && ApplyCullMode(pending_.cullMode)) applied_.cullMode = pending_.cullMode;
  ApplyAddressModes();
  // Runs after the blend mode has been stored, since the alpha operation is chosen from
  // applied_.blendMode. A new texture, shade mode or blend mode requests it, and one call serves
  // all three.
  if (stagesNeedSetup) ApplyTextureStages();
  ApplyDepth();
  ApplyLights();
}

// Binds pending_.texture to stage 0 and remembers in deviceTextureOwner whose device texture is
// bound. That owner, not the asset itself, tells whether a proxy needs a new binding.
void TRendererImpl::ApplyTexture() {
  IDirect3DDevice9* device = Device();
  if (!pending_.texture) {
    // The owner has to change along with the unbinding. If the previous sheet stayed recorded, a
    // later proxy of that sheet would take the early return below and draw with no texture bound.
    applied_.deviceTextureOwner = TNullTexture::GetInstance();
    CheckDeviceCall(device->SetTexture(0, nullptr));
    return;
  }
  std::shared_ptr<TAsset> owner = ResolveDataOwner(pending_.texture);
  // An asset for which no separate data owner is found counts as its own owner.
  if (!owner) owner = pending_.texture;
  // Proxies of one sheet share its device texture: the binding stays.
  if (AssetCast<TProxyTexture>(pending_.texture) && owner == applied_.deviceTextureOwner) return;
  applied_.deviceTextureOwner = owner;
  CheckDeviceCall(device->SetTexture(0, DeviceTextureOf(AssetCast<TTexture>(owner).get())));
}

// Returns whether the mode may be recorded as applied. An unknown mode sends nothing but returns
// true, so ApplyState does not come back to it on each draw.
bool TRendererImpl::ApplyShadeMode(int mode) {
  switch (mode) {
    case kShadeFlat:
      return cache_.SetRenderState(Device(), D3DRS_SHADEMODE, D3DSHADE_FLAT);
    case kShadeGouraud:
      return cache_.SetRenderState(Device(), D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    default:
      return true;
  }
}

// Translates a blend mode into source and destination factors; the device computes source * source
// factor + destination * destination factor. The write flags must already be in applied_.
void TRendererImpl::ApplyBlendMode(int mode) {
  IDirect3DDevice9* device = Device();
  const auto set = [&](D3DRENDERSTATETYPE state, DWORD value) { cache_.SetRenderState(device, state, value); };
  const bool writeAlpha = applied_.writeAlpha == 1;
  const bool writeColor = applied_.writeColor == 1;

  set(D3DRS_SRCBLENDALPHA, writeAlpha ? D3DBLEND_ONE : D3DBLEND_ZERO);
  set(D3DRS_DESTBLENDALPHA, writeAlpha ? D3DBLEND_ZERO : D3DBLEND_ONE);
  if (!writeColor) {
    set(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    set(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    set(D3DRS_DESTBLEND, D3DBLEND_ONE);
    set(D3DRS_ALPHABLENDENABLE, TRUE);
  }

  // When separate is false, the device uses the two colour factors for alpha as well; when true,
  // alpha follows SRCBLENDALPHA and DESTBLENDALPHA.
  const auto colourBlend = [&](bool separate, DWORD source, DWORD destination) {
    set(D3DRS_SEPARATEALPHABLENDENABLE, separate ? TRUE : FALSE);
    set(D3DRS_ALPHABLENDENABLE, TRUE);
    set(D3DRS_SRCBLEND, source);
    set(D3DRS_DESTBLEND, destination);
  };
  switch (mode) {
    // With source alpha 0.25, a source of 0.8 over a target of 0.4 gives 0.2 + 0.3 = 0.5.
    case kBlendNormal:
      colourBlend(false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
      break;
    case kBlendOpaque:
      set(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
      set(D3DRS_ALPHABLENDENABLE, FALSE);
      break;
    // The target keeps its full value: source 0.8 at alpha 0.25 on a target of 0.4 gives 0.2 + 0.4
    // = 0.6.
    case kBlendAdditiveAlpha:
      colourBlend(false, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
      break;
    // The target is scaled by one minus the source colour: source 0.25 on a target of 0.8 leaves
    // 0.6. Source alpha plays no part in the colour.
    case kBlendSubtractive:
      colourBlend(false, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR);
      break;
    // The target is scaled by the source colour: source 0.25 on a target of 0.8 leaves 0.2.
    case kBlendMultiplicative:
      colourBlend(false, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
      break;
    // The source colour replaces the target's. Alpha has its own factors: with writeAlpha it is
    // replaced too, without it the factors zero and one keep the target's alpha.
    case kBlendCopy:
      colourBlend(true, D3DBLEND_ONE, D3DBLEND_ZERO);
      set(D3DRS_SRCBLENDALPHA, writeAlpha ? D3DBLEND_ONE : D3DBLEND_ZERO);
      set(D3DRS_DESTBLENDALPHA, writeAlpha ? D3DBLEND_ZERO : D3DBLEND_ONE);
      break;
    case kBlendAccumulateAlpha:
      // Two adapters cannot blend alpha separately: they add colour and alpha alike.
      if (IsAdapterMirage3() || IsAdapterRadeon9600XT()) {
        colourBlend(false, D3DBLEND_ONE, D3DBLEND_ONE);
        break;
      }
      // Colour blends as in the normal mode, or stays as it is without writeColor. Alpha adds up
      // instead of being interpolated: with writeAlpha, 0.25 drawn onto 0.5 gives 0.75.
      colourBlend(true, writeColor ? D3DBLEND_SRCALPHA : D3DBLEND_ZERO,
                  writeColor ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
      set(D3DRS_SRCBLENDALPHA, writeAlpha ? D3DBLEND_ONE : D3DBLEND_ZERO);
      set(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
      break;
    default:
      DebugLog(TString::Format("Unknown blendMode %x", static_cast<uint32_t>(mode)));
      break;
  }
}

// A pixel passes when its alpha is at least the reference: with 128, alpha 127 is dropped and 128
// is drawn. Reference 0 would let every pixel pass, so the test is switched off instead.
void TRendererImpl::ApplyAlphaTest(int reference) {
  IDirect3DDevice9* device = Device();
  if (reference == 0) {
    cache_.SetRenderState(device, D3DRS_ALPHATESTENABLE, FALSE);
    return;
  }
  cache_.SetRenderState(device, D3DRS_ALPHATESTENABLE, TRUE);
  cache_.SetRenderState(device, D3DRS_ALPHAREF, static_cast<DWORD>(reference));
  cache_.SetRenderState(device, D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
}

void TRendererImpl::ApplyFilter(int filter) {
  // An unknown filter leaves the sampler as it was, though ApplyState still records the value as
  // applied.
  if (filter != kFilterPoint && filter != kFilterLinear) return;
  const DWORD value = filter == kFilterPoint ? D3DTEXF_POINT : D3DTEXF_LINEAR;
  IDirect3DDevice9* device = Device();
  cache_.SetSamplerState(device, 0, D3DSAMP_MINFILTER, value);
  cache_.SetSamplerState(device, 0, D3DSAMP_MAGFILTER, value);
  cache_.SetSamplerState(device, 0, D3DSAMP_MIPFILTER, value);
}

bool TRendererImpl::ApplyCullMode(int mode) {
  const DWORD value = mode == kCullClockwise          ? D3DCULL_CW
                      : mode == kCullCounterClockwise ? D3DCULL_CCW
                                                      : D3DCULL_NONE;
  return cache_.SetRenderState(Device(), D3DRS_CULLMODE, value);
}

// Compares each stage and axis separately, so changing U on one stage sends a single sampler
// state. A mode that is neither wrap nor mirror becomes clamp.
void TRendererImpl::ApplyAddressModes() {
  IDirect3DDevice9* device = Device();
  static constexpr D3DSAMPLERSTATETYPE kAxes[2] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV};
  for (int stage = 0; stage < kTextureStages; ++stage) {
    for (int axis = 0; axis < 2; ++axis) {
      const int mode = pending_.addressModes[stage][axis];
      if (mode == applied_.addressModes[stage][axis]) continue;
      const DWORD value = mode == kAddressWrap     ? D3DTADDRESS_WRAP
                          : mode == kAddressMirror ? D3DTADDRESS_MIRROR
                                                   : D3DTADDRESS_CLAMP;
      cache_.SetSamplerState(device, static_cast<DWORD>(stage), kAxes[axis], value);
      applied_.addressModes[stage][axis] = mode;
    }
  }
}

// Sets up stage 0 so that colour is texture times current, which at stage 0 means the diffuse
// colour. Only the alpha operation depends on the blend mode.
void TRendererImpl::ApplyTextureStages() {
  IDirect3DDevice9* device = Device();
  cache_.SetRenderState(device, D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
  cache_.SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  cache_.SetTextureStageState(device, 0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  cache_.SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  switch (applied_.blendMode) {
    case kBlendOpaque:
    case kBlendSubtractive:
      // Alpha 1.0 from the white texture factor.
      cache_.SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
      cache_.SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      break;
    // The texture's alpha is taken unchanged, so vertex alpha does not alter what is copied.
    case kBlendCopy:
      cache_.SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      cache_.SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      break;
    default:
      cache_.SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      cache_.SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
      break;
  }
}

void TRendererImpl::ApplyDepth() {
  if (pending_.depthTest == applied_.depthTest && pending_.depthWrite == applied_.depthWrite) return;
  applied_.depthTest = pending_.depthTest;
  applied_.depthWrite = pending_.depthWrite;
  const bool test = applied_.depthTest == 1;
  const bool write = applied_.depthWrite == 1;
  IDirect3DDevice9* device = Device();
  // Direct3D writes no depth while ZENABLE is off. Writing without testing therefore keeps it on
  // and uses the ALWAYS comparison: each pixel passes and stores its depth.
  cache_.SetRenderState(device, D3DRS_ZENABLE, test || write ? D3DZB_TRUE : D3DZB_FALSE);
  cache_.SetRenderState(device, D3DRS_ZWRITEENABLE, write ? TRUE : FALSE);
  cache_.SetRenderState(device, D3DRS_ZFUNC, test ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
}

// Only indices present in pending_.lights are visited. To go dark, a light has to stay in that
// list with enabled cleared; removing its entry would send nothing to the device.
void TRendererImpl::ApplyLights() {
  IDirect3DDevice9* device = Device();
  while (applied_.lights.size() < pending_.lights.size()) {
    TLight unknown;
    // An ambient alpha of -1 makes the new entry unlike an ordinary light, so the comparison below
    // fails and the light is sent the first time.
    unknown.ambient.a = -1.0f;
    applied_.lights.push_back(unknown);
  }
  for (size_t i = 0; i < pending_.lights.size(); ++i) {
    const TLight& light = pending_.lights[i];
    if (light == applied_.lights[i]) continue;
    applied_.lights[i] = light;
    const DWORD index = static_cast<DWORD>(i);
    if (!light.enabled) {
      CheckDeviceCall(device->LightEnable(index, FALSE));
      continue;
    }
    // A light the device cannot enable leaves the rest, the material included, for the next draw.
    if (!CheckDeviceCall(device->LightEnable(index, TRUE))) return;
    const D3DLIGHT9 deviceLight = ToDeviceLight(light);
    // If the parameters are refused, the light is switched off again; otherwise it would shine
    // with whatever values the device held for that index.
    if (!CheckDeviceCall(device->SetLight(index, &deviceLight))) CheckDeviceCall(device->LightEnable(index, FALSE));
  }
  if (!(pending_.material == applied_.material)) {
    applied_.material = pending_.material;
    const D3DMATERIAL9 material = ToDeviceMaterial(applied_.material);
    CheckDeviceCall(device->SetMaterial(&material));
  }
}

}  // namespace TS50
