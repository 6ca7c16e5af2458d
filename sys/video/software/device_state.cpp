/*
 * Puts a DeviceState into its starting condition, from render states and texture stages to
 * transforms, lights and shader constants. Reset zeroes each state table and then writes the
 * entries listed for it, so a state missing from the lists starts at 0. It ends with CoverTarget,
 * which can also run alone when the render target changes and then touches nothing but the
 * viewport and scissor. Nothing here takes a lock, so callers that share a state between threads
 * must hold their own.
 */
#include "sys/video/software/device_state.h"

#include <bit>

namespace TS50::video {

// The matrix is zeroed first, so only the diagonal needs writing.
D3DMATRIX IdentityMatrix() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

namespace {

// Direct3D passes float render states as raw bits in a DWORD: 1.0f is stored as 0x3F800000, not as
// 1.
DWORD FloatBits(float value) { return std::bit_cast<DWORD>(value); }

}  // namespace

void DeviceState::Reset(bool hasDepthBuffer, UINT targetWidth, UINT targetHeight) {
  renderStates.fill(0);
  auto set = [this](D3DRENDERSTATETYPE state, DWORD value) { renderStates[state] = value; };
  set(D3DRS_ZENABLE, hasDepthBuffer ? D3DZB_TRUE : D3DZB_FALSE);
  set(D3DRS_FILLMODE, D3DFILL_SOLID);
  set(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  set(D3DRS_ZWRITEENABLE, 1);
  set(D3DRS_LASTPIXEL, 1);
  set(D3DRS_SRCBLEND, D3DBLEND_ONE);
  set(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  set(D3DRS_CULLMODE, D3DCULL_CCW);
  set(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  set(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
  set(D3DRS_FOGEND, FloatBits(1.0f));
  set(D3DRS_FOGDENSITY, FloatBits(1.0f));
  set(D3DRS_STENCILFAIL, 1);
  set(D3DRS_STENCILZFAIL, 1);
  set(D3DRS_STENCILPASS, 1);
  set(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  set(D3DRS_STENCILMASK, 0xFFFFFFFF);
  set(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
  set(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
  set(D3DRS_CLIPPING, 1);
  set(D3DRS_LIGHTING, 1);
  set(D3DRS_COLORVERTEX, 1);
  set(D3DRS_LOCALVIEWER, 1);
  set(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  set(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
  set(D3DRS_POINTSIZE, FloatBits(1.0f));
  set(D3DRS_POINTSIZE_MIN, FloatBits(1.0f));
  set(D3DRS_POINTSCALE_A, FloatBits(1.0f));
  set(D3DRS_MULTISAMPLEANTIALIAS, 1);
  set(D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF);
  set(D3DRS_POINTSIZE_MAX, FloatBits(64.0f));
  set(D3DRS_COLORWRITEENABLE, 0xF);
  set(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  set(D3DRS_POSITIONDEGREE, 3);
  set(D3DRS_NORMALDEGREE, 1);
  set(D3DRS_MINTESSELLATIONLEVEL, FloatBits(1.0f));
  set(D3DRS_MAXTESSELLATIONLEVEL, FloatBits(1.0f));
  set(D3DRS_ADAPTIVETESS_Z, FloatBits(1.0f));
  set(D3DRS_CCW_STENCILFAIL, 1);
  set(D3DRS_CCW_STENCILZFAIL, 1);
  set(D3DRS_CCW_STENCILPASS, 1);
  set(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
  set(D3DRS_COLORWRITEENABLE1, 0xF);
  set(D3DRS_COLORWRITEENABLE2, 0xF);
  set(D3DRS_COLORWRITEENABLE3, 0xF);
  set(D3DRS_BLENDFACTOR, 0xFFFFFFFF);
  set(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
  set(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
  set(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);

  // Only stage 0 starts active, because a D3DTOP_DISABLE colour operation ends the chain of
  // stages. Stage n reads texture coordinate set n.
  for (DWORD stage = 0; stage < kTextureStageCount; ++stage) {
    auto& states = stageStates[stage];
    states.fill(0);
    states[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    states[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    states[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    states[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    states[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    states[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    states[D3DTSS_TEXCOORDINDEX] = stage;
    states[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    states[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    states[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  for (auto& states : samplerStates) {
    states.fill(0);
    states[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    states[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    states[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    states[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    states[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    states[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    states[D3DSAMP_MAXANISOTROPY] = 1;
  }

  world = view = projection = IdentityMatrix();
  textureTransforms.fill(IdentityMatrix());
  material = D3DMATERIAL9{};
  // Dropping the slots, not just disabling them, makes GetLight fail until a light is set or
  // enabled again.
  lights.clear();
  fvf = 0;
  // Constants are zeroed in place, because the vector's size is the register limit that the
  // constant setters and getters check against.
  for (auto& constant : vertexConstants) constant = {};
  for (auto& constant : pixelConstants) constant = {};
  CoverTarget(targetWidth, targetHeight);
}

void DeviceState::CoverTarget(UINT targetWidth, UINT targetHeight) {
  viewport = {0, 0, targetWidth, targetHeight, 0.0f, 1.0f};
  // A RECT holds edges, not a size; the two agree here only because the origin is 0.
  scissor = {0, 0, static_cast<LONG>(targetWidth), static_cast<LONG>(targetHeight)};
}

}  // namespace TS50::video
