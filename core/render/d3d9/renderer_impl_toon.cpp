// The toon-shading draw path: the built-in program pair, its constants and textures, and the
// normalisation cube map it samples, which lives from a completed reset to the next loss.
#include <vector>

#include "core/base/file_index.h"
#include "core/render/d3d9/device_errors.h"
#include "core/render/d3d9/dx_texture_data.h"
#include "core/render/d3d9/normalization_cube.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/proxy_texture.h"
#include "core/render/texture.h"
#include "core/render/texture_data.h"
#include "sys/video/builtin_programs.h"

namespace TS50 {

using namespace video;

namespace {

constexpr int kCubeEdge = 128;

// The registration order of the face images.
constexpr int kRegistrationOrder[6] = {D3DCUBEMAP_FACE_NEGATIVE_X, D3DCUBEMAP_FACE_NEGATIVE_Y,
                                       D3DCUBEMAP_FACE_NEGATIVE_Z, D3DCUBEMAP_FACE_POSITIVE_X,
                                       D3DCUBEMAP_FACE_POSITIVE_Y, D3DCUBEMAP_FACE_POSITIVE_Z};

// The device texture holding an asset's pixels, bound the way stage 0 binds: a proxy stands for its
// target, a texture not loaded yet is loaded first. Null for an asset without device pixels.
IDirect3DBaseTexture9* DevicePixelsOf(const std::shared_ptr<TAsset>& asset) {
  std::shared_ptr<TTexture> texture = AssetCast<TTexture>(asset);
  while (auto proxy = AssetCast<TProxyTexture>(texture)) texture = proxy->GetTarget();
  if (!texture) return nullptr;
  if (texture->GetLoadState() == TAssetLoadState::kNotLoaded) texture->LoadNow();
  return DeviceTextureOf(texture.get());
}

}  // namespace

void RegisterNormalizationCubeImages() {
  for (int face : kRegistrationOrder) {
    const TEmbeddedImage& image = kNormalizationCubeFaces[face];
    RegisterMemoryFile(image.name, image.bytes, image.size);
  }
}

void TRendererImpl::LoadToonShaders(const DWORD* pixelProgram, const DWORD* vertexProgram) {
  IDirect3DDevice9* device = Device();
  IDirect3DPixelShader9* pixelShader = nullptr;
  if (CheckDeviceCall(device->CreatePixelShader(pixelProgram, &pixelShader))) {
    CheckDeviceCall(device->SetPixelShader(pixelShader));
    pixelShader->Release();  // the device keeps it set
  }
  IDirect3DVertexShader9* vertexShader = nullptr;
  if (CheckDeviceCall(device->CreateVertexShader(vertexProgram, &vertexShader))) {
    CheckDeviceCall(device->SetVertexShader(vertexShader));
    vertexShader->Release();
  }
  const DWORD filter = pending_.filter == kFilterLinear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  cache_.SetSamplerState(device, 0, D3DSAMP_MAGFILTER, filter);
  cache_.SetSamplerState(device, 0, D3DSAMP_MINFILTER, filter);
  cache_.SetSamplerState(device, 0, D3DSAMP_MIPFILTER, filter);
}

void TRendererImpl::ApplyToonShading() {
  IDirect3DDevice9* device = Device();
  static const std::vector<DWORD> kPixelProgram = BuiltInProgramTokens(BuiltInProgram::kToonPixel);
  static const std::vector<DWORD> kVertexProgram = BuiltInProgramTokens(BuiltInProgram::kToonVertex);
  LoadToonShaders(kPixelProgram.data(), kVertexProgram.data());
  // The fixed-function format the cache remembers no longer holds: the next fixed-function draw sets
  // the shaders back to none.
  cache_.ForgetFixedFunctionFormat();

  const TMat4 world = GetWorldTransform();
  const TMat4 transform = (world * GetViewTransform() * GetProjectionTransform()).Transposed();
  CheckDeviceCall(device->SetVertexShaderConstantF(0, &transform[0].x, 4));
  const TMat4 inverseWorld = world.Inverse();
  CheckDeviceCall(device->SetVertexShaderConstantF(4, &inverseWorld[0].x, 3));

  // The first two enabled lights: an earlier pass's lights stay in the list, disabled.
  const TLight* lights[2] = {nullptr, nullptr};
  int found = 0;
  for (const TLight& light : pending_.lights) {
    if (found == 2) break;
    if (light.enabled) lights[found++] = &light;
  }
  for (int i = 0; i < 2; ++i) {
    float direction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (lights[i]) {
      direction[0] = -lights[i]->direction.x;
      direction[1] = -lights[i]->direction.y;
      direction[2] = -lights[i]->direction.z;
      direction[3] = 1.0f;
    }
    CheckDeviceCall(device->SetVertexShaderConstantF(7 + i, direction, 1));
  }
  const TColor& diffuse = pending_.material.diffuse;
  const float materialColour[4] = {diffuse.r, diffuse.g, diffuse.b, 0.4f};
  CheckDeviceCall(device->SetPixelShaderConstantF(2, materialColour, 1));
  float lightColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (lights[0]) {
    lightColour[0] = lights[0]->diffuse.r;
    lightColour[1] = lights[0]->diffuse.g;
    lightColour[2] = lights[0]->diffuse.b;
    lightColour[3] = lights[0]->diffuse.a;
  }
  CheckDeviceCall(device->SetPixelShaderConstantF(3, lightColour, 1));

  static constexpr D3DVERTEXELEMENT9 kElements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                                    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                                                    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                                    D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  if (CheckDeviceCall(device->CreateVertexDeclaration(kElements, &declaration))) {
    CheckDeviceCall(device->SetVertexDeclaration(declaration));
    declaration->Release();
  }

  cache_.SetTextureStageState(device, 3, D3DTSS_COLORARG1, D3DTA_CURRENT);
  cache_.SetTextureStageState(device, 3, D3DTSS_COLOROP, D3DTOP_MODULATE);
  cache_.SetTextureStageState(device, 3, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  cache_.SetTextureStageState(device, 3, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  cache_.SetTextureStageState(device, 3, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  cache_.SetSamplerState(device, 3, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  cache_.SetSamplerState(device, 3, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  cache_.SetSamplerState(device, 3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  cache_.SetSamplerState(device, 3, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  cache_.SetSamplerState(device, 3, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);

  // Without a texture the stage holds none rather than a previous mesh's.
  CheckDeviceCall(device->SetTexture(3, pending_.texture ? DevicePixelsOf(pending_.texture) : nullptr));
  CheckDeviceCall(device->SetTexture(2, pending_.secondaryTexture ? DevicePixelsOf(pending_.secondaryTexture) : nullptr));
  CheckDeviceCall(device->SetTexture(0, normalizationCube_));

  // Stage 0 holds the cube map now: the next fixed-function draw binds its texture again.
  applied_.deviceTextureOwner.reset();
  applied_.texture.reset();
}

void TRendererImpl::BuildNormalizationCube() {
  IDirect3DDevice9* device = Device();
  if (!device) return;
  const D3DFORMAT format = TDxTextureData::GetTextureFormats().opaque;
  if (!CheckDeviceCall(device->CreateCubeTexture(kCubeEdge, 1, 0, format, D3DPOOL_MANAGED, &normalizationCube_,
                                                 nullptr)) ||
      !normalizationCube_) {
    normalizationCube_ = nullptr;
    return;
  }
  RegisterNormalizationCubeImages();
  D3DSURFACE_DESC description{};
  CheckDeviceCall(normalizationCube_->GetLevelDesc(0, &description));
  std::vector<uint32_t> pixels(kCubeEdge * kCubeEdge);
  for (int face = 0; face < 6; ++face) {
    std::shared_ptr<TTexture> image = TTexture::Get(kNormalizationCubeFaces[face].name);
    if (!image) continue;
    if (image->GetLoadState() == TAssetLoadState::kNotLoaded) image->LoadNow();
    uint32_t* source = nullptr;
    int pitch = 0;
    if (!image->Lock(&source, &pitch, kLockReadOnly)) continue;
    // Rows of exactly one face, whatever the image's own pitch.
    for (int y = 0; y < kCubeEdge && y < image->GetHeight(); ++y) {
      for (int x = 0; x < kCubeEdge && x < image->GetWidth(); ++x) pixels[y * kCubeEdge + x] = source[y * pitch + x];
    }
    const auto cubeFace = static_cast<D3DCUBEMAP_FACES>(face);
    D3DLOCKED_RECT locked{};
    if (CheckDeviceCall(normalizationCube_->LockRect(cubeFace, 0, &locked, nullptr, 0))) {
      TDxTextureData::ConvertFromArgb32(locked, description, kCubeEdge, kCubeEdge, false, pixels.data());
      CheckDeviceCall(normalizationCube_->UnlockRect(cubeFace, 0));
    }
    image->Unlock();
  }
}

}  // namespace TS50
