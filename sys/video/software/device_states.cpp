// Software device: fixed-function state, textures, vertex input and programs.
#include <cmath>
#include <cstring>

#include "sys/video/software/software_device.h"

namespace TS50::video {

namespace {

// SetLight and LightEnable grow the light list to index + 1, so this bounds what one call can
// allocate. It also keeps index + 1 from wrapping to 0 for index 0xFFFFFFFF.
constexpr DWORD kMaxLights = 1024;

// Maps a transform type to its matrix inside the state, or null for a type that is not stored,
// such as a world matrix beyond the first. D3DTS_TEXTURE2, for example, gives
// textureTransforms[2]. The pointer aims into shared state, so it is used only while the caller
// holds the lock.
D3DMATRIX* TransformSlot(DeviceState& state, D3DTRANSFORMSTATETYPE type) {
  if (type == D3DTS_WORLD) return &state.world;
  if (type == D3DTS_VIEW) return &state.view;
  if (type == D3DTS_PROJECTION) return &state.projection;
  if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7) return &state.textureTransforms[type - D3DTS_TEXTURE0];
  return nullptr;
}

// A white directional light shining along +z; the fields not set here stay zero.
D3DLIGHT9 DefaultLight() {
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  light.Direction = {0.0f, 0.0f, 1.0f};
  return light;
}

// Replaces a bound object: binds the new one before releasing the old, which may be the same.
template <class Object>
void Rebind(Object*& slot, Object* object) {
  // With the same object in both places, releasing first could drop its last binding before the
  // new one is added.
  if (object != nullptr) object->AddBinding();
  if (slot != nullptr) slot->ReleaseBinding();
  slot = object;
}

// Binds an object the caller passed in, which must be null or this device's own object of the kind.
template <class Object, class Interface>
HRESULT BindOwn(Object*& slot, Interface* object, const DeviceCore& core) {
  // A null object casts to null and passes the check below, so binding null empties the slot. An
  // object of another class also casts to null, but is refused because the original pointer is not
  // null. On refusal the slot keeps its old binding.
  auto* own = dynamic_cast<Object*>(object);
  if (object != nullptr && (own == nullptr || &own->Core() != &core)) return D3DERR_INVALIDCALL;
  Rebind(slot, own);
  return D3D_OK;
}

template <class Interface, class Object>
HRESULT HandOut(Object* object, Interface** out) {
  // Checked before AddRef, so a failed call leaves no stray reference behind.
  if (out == nullptr) return D3DERR_INVALIDCALL;
  // The caller receives its own reference and must release it. An empty slot is not an error: it
  // hands out null with D3D_OK.
  if (object != nullptr) object->AddRef();
  *out = object;
  return D3D_OK;
}

// Only streams naming a built-in program of the kind asked for make a shader.
template <class Interface>
HRESULT MakeShader(const std::shared_ptr<DeviceCore>& core, const DWORD* function, bool vertex, Interface** shader) {
  std::vector<DWORD> tokens;
  // The output pointer is tested first, so nothing is read for a call that could not return a
  // shader.
  if (shader == nullptr || !ReadShaderTokens(function, &tokens)) return D3DERR_INVALIDCALL;
  const BuiltInProgram program = IdentifyBuiltInProgram(tokens);
  // The kind must match as well: a pixel program passed to CreateVertexShader is refused here even
  // though it was recognised.
  if (program == BuiltInProgram::kNone || IsVertexProgram(program) != vertex) return D3DERR_INVALIDCALL;
  *shader = new SoftwareShader<Interface>(core, std::move(tokens), program);
  return D3D_OK;
}

using ConstantBank = std::vector<std::array<float, 4>>;

// Comparing count with the space left avoids computing start + count, which can wrap in 32 bits: 4
// + 0xFFFFFFFF would give 3 and look valid. With 256 registers and start 250, a count of 6 passes
// and 7 fails. A count of 0 passes even at start 256, but data must still not be null.
bool IsConstantRange(const ConstantBank& bank, UINT start, const float* data, UINT count) {
  return data != nullptr && start <= bank.size() && count <= bank.size() - start;
}

// The whole range is checked before the first register is written, so a refused call changes
// nothing. The caller's floats are packed four to a register: register start + i comes from data[4
// * i] onwards.
HRESULT CopyConstants(ConstantBank& bank, UINT start, const float* data, UINT count) {
  if (!IsConstantRange(bank, start, data, count)) return D3DERR_INVALIDCALL;
  for (UINT i = 0; i < count; ++i) std::memcpy(bank[start + i].data(), data + 4 * i, 4 * sizeof(float));
  return D3D_OK;
}

HRESULT ReadConstants(const ConstantBank& bank, UINT start, float* data, UINT count) {
  if (!IsConstantRange(bank, start, data, count)) return D3DERR_INVALIDCALL;
  for (UINT i = 0; i < count; ++i) std::memcpy(data + 4 * i, bank[start + i].data(), 4 * sizeof(float));
  return D3D_OK;
}

}  // namespace

// An unknown transform type and a null matrix are both refused before anything is copied.
HRESULT SoftwareDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  CoreLock lock(Core().mutex);
  D3DMATRIX* slot = TransformSlot(state_, state);
  if (slot == nullptr || matrix == nullptr) return D3DERR_INVALIDCALL;
  *slot = *matrix;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  CoreLock lock(Core().mutex);
  D3DMATRIX* slot = TransformSlot(state_, state);
  if (slot == nullptr || matrix == nullptr) return D3DERR_INVALIDCALL;
  *matrix = *slot;
  return D3D_OK;
}

// The explicit finite checks are needed because a NaN depth would slip through the range
// comparisons, each of which is false for NaN. MinZ equal to MaxZ is allowed, and a refused
// viewport leaves the current one in force.
HRESULT SoftwareDevice::SetViewport(const D3DVIEWPORT9* viewport) {
  CoreLock lock(Core().mutex);
  // A viewport may reach past the render target (drawing is clipped to both), but not beyond any image.
  if (viewport == nullptr || viewport->X > kMaxImageSide || viewport->Y > kMaxImageSide ||
      viewport->Width > kMaxImageSide || viewport->Height > kMaxImageSide || !std::isfinite(viewport->MinZ) ||
      !std::isfinite(viewport->MaxZ) || viewport->MinZ < 0.0f || viewport->MaxZ > 1.0f ||
      viewport->MinZ > viewport->MaxZ) {
    return D3DERR_INVALIDCALL;
  }
  state_.viewport = *viewport;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetViewport(D3DVIEWPORT9* viewport) {
  CoreLock lock(Core().mutex);
  if (viewport == nullptr) return D3DERR_INVALIDCALL;
  *viewport = state_.viewport;
  return D3D_OK;
}

HRESULT SoftwareDevice::SetMaterial(const D3DMATERIAL9* material) {
  CoreLock lock(Core().mutex);
  if (material == nullptr) return D3DERR_INVALIDCALL;
  state_.material = *material;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetMaterial(D3DMATERIAL9* material) {
  CoreLock lock(Core().mutex);
  if (material == nullptr) return D3DERR_INVALIDCALL;
  *material = state_.material;
  return D3D_OK;
}

// A light type outside the point to directional range is refused, which also keeps out 0, the
// value that marks a slot as never set. The enabled flag is left alone, so changing a lit light
// keeps it lit.
HRESULT SoftwareDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
  CoreLock lock(Core().mutex);
  if (light == nullptr || index >= kMaxLights || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) {
    return D3DERR_INVALIDCALL;
  }
  // Growing the list also creates the slots below: setting light 5 on an empty list makes six
  // slots, of which 0 to 4 keep type 0 and count as unset.
  if (index >= state_.lights.size()) state_.lights.resize(index + 1);
  state_.lights[index].light = *light;
  return D3D_OK;
}

// A slot that exists only because a higher index was set has type 0, and is reported as invalid
// just like an index past the end.
HRESULT SoftwareDevice::GetLight(DWORD index, D3DLIGHT9* light) {
  CoreLock lock(Core().mutex);
  if (light == nullptr || index >= state_.lights.size() || state_.lights[index].light.Type == 0) {
    return D3DERR_INVALIDCALL;
  }
  *light = state_.lights[index].light;
  return D3D_OK;
}

HRESULT SoftwareDevice::LightEnable(DWORD index, BOOL enable) {
  CoreLock lock(Core().mutex);
  if (index >= kMaxLights) return D3DERR_INVALIDCALL;
  if (index >= state_.lights.size()) state_.lights.resize(index + 1);
  LightSlot& slot = state_.lights[index];
  // This runs for a disabling call too, so after LightEnable the light exists and GetLight
  // succeeds whichever value was passed.
  if (slot.light.Type == 0) slot.light = DefaultLight();  // enabling an unset light sets the default one
  slot.enabled = enable != 0;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetLightEnable(DWORD index, BOOL* enable) {
  CoreLock lock(Core().mutex);
  if (enable == nullptr || index >= state_.lights.size() || state_.lights[index].light.Type == 0) {
    return D3DERR_INVALIDCALL;
  }
  *enable = state_.lights[index].enabled ? 1 : 0;
  return D3D_OK;
}

// Only the index is checked, since it addresses a fixed array; the value is stored as given, so
// code that reads a state has to cope with any DWORD.
HRESULT SoftwareDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  CoreLock lock(Core().mutex);
  if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
  state_.renderStates[state] = value;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  CoreLock lock(Core().mutex);
  if (state >= kRenderStateCount || value == nullptr) return D3DERR_INVALIDCALL;
  *value = state_.renderStates[state];
  return D3D_OK;
}

// A texture that AsSoftwareTexture does not accept for this device is refused before the slot is
// touched. Passing null unbinds the stage.
HRESULT SoftwareDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  CoreLock lock(Core().mutex);
  if (stage >= kSamplerCount) return D3DERR_INVALIDCALL;
  SoftwareBaseTexture* software = nullptr;
  if (texture != nullptr) {
    software = AsSoftwareTexture(texture, Core());
    if (software == nullptr) return D3DERR_INVALIDCALL;
    // The new binding is added before the old one is released below, so that setting the texture
    // already in the slot cannot drop its last binding.
    software->Counts().AddBinding();
  }
  // The slot keeps the interface pointer, so the software texture has to be looked up again to
  // reach its counts.
  if (textures_[stage] != nullptr) AsSoftwareTexture(textures_[stage], Core())->Counts().ReleaseBinding();
  textures_[stage] = texture;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  CoreLock lock(Core().mutex);
  if (stage >= kSamplerCount) return D3DERR_INVALIDCALL;
  return HandOut(textures_[stage], texture);
}

// Stages and samplers have separate limits: this call is bounded by kTextureStageCount, whereas
// SetTexture and SetSamplerState go by kSamplerCount.
HRESULT SoftwareDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  CoreLock lock(Core().mutex);
  if (stage >= kTextureStageCount || type >= kTextureStageStateCount) return D3DERR_INVALIDCALL;
  state_.stageStates[stage][type] = value;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  CoreLock lock(Core().mutex);
  if (stage >= kTextureStageCount || type >= kTextureStageStateCount || value == nullptr) return D3DERR_INVALIDCALL;
  *value = state_.stageStates[stage][type];
  return D3D_OK;
}

HRESULT SoftwareDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  CoreLock lock(Core().mutex);
  if (sampler >= kSamplerCount || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
  state_.samplerStates[sampler][type] = value;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  CoreLock lock(Core().mutex);
  if (sampler >= kSamplerCount || type >= kSamplerStateCount || value == nullptr) return D3DERR_INVALIDCALL;
  *value = state_.samplerStates[sampler][type];
  return D3D_OK;
}

// The rectangle is stored unchecked, so inverted or huge edges can be in the state. Code that uses
// it must clamp it, as Clear does through ClampInto.
HRESULT SoftwareDevice::SetScissorRect(const RECT* rect) {
  CoreLock lock(Core().mutex);
  if (rect == nullptr) return D3DERR_INVALIDCALL;
  state_.scissor = *rect;
  return D3D_OK;
}

HRESULT SoftwareDevice::GetScissorRect(RECT* rect) {
  CoreLock lock(Core().mutex);
  if (rect == nullptr) return D3DERR_INVALIDCALL;
  *rect = state_.scissor;
  return D3D_OK;
}

HRESULT SoftwareDevice::SetFVF(DWORD fvf) {
  CoreLock lock(Core().mutex);
  state_.fvf = fvf;
  // An FVF and a declaration both describe the vertex layout, so setting one clears the other.
  // SetVertexDeclaration does the reverse, and the last call wins.
  Rebind(declaration_, static_cast<SoftwareVertexDeclaration*>(nullptr));
  return D3D_OK;
}

HRESULT SoftwareDevice::GetFVF(DWORD* fvf) {
  CoreLock lock(Core().mutex);
  if (fvf == nullptr) return D3DERR_INVALIDCALL;
  *fvf = state_.fvf;
  return D3D_OK;
}

HRESULT SoftwareDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                IDirect3DVertexDeclaration9** declaration) {
  CoreLock lock(Core().mutex);
  std::vector<D3DVERTEXELEMENT9> read;
  DWORD fvf = 0;
  // ReadVertexElements supplies both the element list and an FVF value, and the new declaration
  // keeps the two together.
  if (declaration == nullptr || !ReadVertexElements(elements, &read, &fvf)) return D3DERR_INVALIDCALL;
  *declaration = new SoftwareVertexDeclaration(CoreHandle(), std::move(read), fvf);
  return D3D_OK;
}

HRESULT SoftwareDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  CoreLock lock(Core().mutex);
  const HRESULT result = BindOwn(declaration_, declaration, Core());
  // Cleared only on success, so a refused declaration leaves the earlier FVF in use. Binding null
  // succeeds and therefore clears it too, leaving neither layout set.
  if (SUCCEEDED(result)) state_.fvf = 0;
  return result;
}

HRESULT SoftwareDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
  CoreLock lock(Core().mutex);
  return HandOut(declaration_, declaration);
}

HRESULT SoftwareDevice::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
  CoreLock lock(Core().mutex);
  // The flag asks for a vertex program; CreatePixelShader passes false through the same path.
  return MakeShader(CoreHandle(), function, true, shader);
}

HRESULT SoftwareDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
  CoreLock lock(Core().mutex);
  // Null unbinds the shader, and one made by another device is refused.
  return BindOwn(vertexShader_, shader, Core());
}

HRESULT SoftwareDevice::GetVertexShader(IDirect3DVertexShader9** shader) {
  CoreLock lock(Core().mutex);
  return HandOut(vertexShader_, shader);
}

HRESULT SoftwareDevice::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) {
  CoreLock lock(Core().mutex);
  return CopyConstants(state_.vertexConstants, startRegister, data, vector4fCount);
}

// Reads follow the same range rule as writes, so a range that is only partly valid returns no data
// at all.
HRESULT SoftwareDevice::GetVertexShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) {
  CoreLock lock(Core().mutex);
  return ReadConstants(state_.vertexConstants, startRegister, data, vector4fCount);
}

HRESULT SoftwareDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
  CoreLock lock(Core().mutex);
  return MakeShader(CoreHandle(), function, false, shader);
}

HRESULT SoftwareDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
  CoreLock lock(Core().mutex);
  return BindOwn(pixelShader_, shader, Core());
}

HRESULT SoftwareDevice::GetPixelShader(IDirect3DPixelShader9** shader) {
  CoreLock lock(Core().mutex);
  return HandOut(pixelShader_, shader);
}

HRESULT SoftwareDevice::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) {
  CoreLock lock(Core().mutex);
  return CopyConstants(state_.pixelConstants, startRegister, data, vector4fCount);
}

HRESULT SoftwareDevice::GetPixelShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) {
  CoreLock lock(Core().mutex);
  return ReadConstants(state_.pixelConstants, startRegister, data, vector4fCount);
}

}  // namespace TS50::video
