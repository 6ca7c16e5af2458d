// The software device driven by a stream of calls: states, transforms, lights, viewports, scissors,
// clears, textures filled with random texels, render targets, copies between surfaces and draws from
// random vertex and index buffers. The device must refuse what is invalid and never read or write
// outside what it was given. Every value is taken from the input in statement order (never two in one
// call's arguments), so that an input decodes alike under every compiler.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "sys/video/builtin_programs.h"
#include "sys/video/device.h"
#include "sys/video/primitive_counts.h"
#include "sys/video/software/software_device.h"
#include "sys/video/software/software_direct3d.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50::video;

namespace {

// The limits bound what one input can cost, since they multiply: a triangle list of 48 primitives
// has 144 vertices, which at 192 bytes each come to about 27 KB.
constexpr int kMaxCalls = 96;
constexpr UINT kMaxSide = 24;
constexpr UINT kMaxPrimitives = 48;
constexpr UINT kMaxStride = 192;
// The largest vertex a vertex format can describe, read past the last vertex's start.
constexpr size_t kVertexSlack = 256;

constexpr D3DFORMAT kColourFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5,
                                        D3DFMT_A4R4G4B4, D3DFMT_A8,       D3DFMT_L8,     D3DFMT_A8L8,
                                        D3DFMT_DXT1,     D3DFMT_DXT5,     D3DFMT_R8G8B8, D3DFMT_A16B16G16R16};
// Used both for the device's own depth buffer and for depth surfaces made later.
constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D16, D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D15S1};

// Bytes of one pixel, or of one 4 x 4 block for the compressed formats.
size_t UnitBytes(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8: case D3DFMT_L8: return 1;
    case D3DFMT_R5G6B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_A8L8: return 2;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A16B16G16R16: case D3DFMT_DXT1: return 8;
    case D3DFMT_DXT5: return 16;
    // Covers the two 32-bit colour formats. A format added to the list above without a case here
    // also counts as 4 bytes, and if its pixels are smaller FillLocked would write past the end of
    // a row.
    default: return 4;
  }
}
template <class T>
T* Pick(FuzzedDataProvider& in, const std::vector<T*>& objects) {
  // The list must not be empty, as size() - 1 would wrap round to the largest size_t; the callers
  // test for that first.
  return objects[in.ConsumeIntegralInRange<size_t>(0, objects.size() - 1)];
}

bool IsBlockFormat(D3DFORMAT format) { return format == D3DFMT_DXT1 || format == D3DFMT_DXT5; }

// Mostly ordinary numbers, sometimes extreme or not finite.
float Number(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: return in.ConsumeFloatingPointInRange(-2.0f, 2.0f);
    case 1: return in.ConsumeFloatingPointInRange(-64.0f, 64.0f);
    case 2: return in.ConsumeFloatingPoint<float>();
    case 3: return float(in.ConsumeIntegralInRange(-2, 40));
    default: {
      // NaN makes every ordered comparison false, 1e30 overflows a float once squared, and 1e-30
      // squared drops to zero, so range checks and divisions meet their hard cases.
      constexpr float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), -0.0f, 1e30f, -1e30f, 1e-30f};
      return in.PickValueInArray(kSpecial);
    }
  }
}

// A state value: half the time a small number, which suits enumerations and switches, otherwise
// the bits of a float or a raw word.
DWORD Value(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeIntegralInRange<DWORD>(0, 16);
  if (in.ConsumeBool()) {
    const float f = Number(in);
    DWORD bits;
    // Some states carry a float in their DWORD, so the bits are copied rather than converted: 1.0f
    // becomes 0x3F800000, not 1.
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
  }
  return in.ConsumeIntegral<DWORD>();
}

// One coordinate of a rectangle. One choice in eight is extreme, so that right - left can
// overflow; the others run from -8 to 32, a little past both ends of the largest side, 24. Nothing
// orders the edges, so rectangles may be empty or inverted.
LONG Edge(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 7) == 0) {
    constexpr LONG kExtreme[] = {std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), -1};
    return in.PickValueInArray(kExtreme);
  }
  return in.ConsumeIntegralInRange<LONG>(-8, LONG(kMaxSide) + 8);
}

// Vertex data as 32-bit words: numbers for positions and coordinates, raw words for colours.
void FillWords(FuzzedDataProvider& in, std::vector<uint8_t>* bytes) {
  // Only whole words are written: in a buffer of 258 bytes the last two keep the zero the vector
  // gave them.
  for (size_t offset = 0; offset + 4 <= bytes->size(); offset += 4) {
    DWORD word;
    if (in.ConsumeBool()) {
      const float f = Number(in);
      std::memcpy(&word, &f, sizeof word);
    } else {
      word = in.ConsumeIntegral<DWORD>();
    }
    std::memcpy(bytes->data() + offset, &word, sizeof word);
  }
}

// Writes random texels into the locked part of a surface.
void FillLocked(FuzzedDataProvider& in, const D3DLOCKED_RECT& locked, D3DFORMAT format, UINT width, UINT height) {
  // Compressed formats are counted in blocks, rounded up: 10 x 6 pixels of DXT1 make 3 blocks
  // across and 2 down, so a row takes 3 * 8 = 24 bytes.
  const size_t rows = IsBlockFormat(format) ? (height + 3) / 4 : height;
  const size_t units = IsBlockFormat(format) ? (width + 3) / 4 : width;
  // One row is drawn from the input and repeated down the surface, which saves input for further
  // calls. A nearly spent input yields fewer bytes, so the copy goes by the size received, not the
  // size asked for.
  const std::vector<uint8_t> texels = in.ConsumeBytes<uint8_t>(units * UnitBytes(format));
  for (size_t y = 0; y < rows && !texels.empty(); ++y) {
    // Rows are stepped by the pitch, which may be wider than the pixels in them.
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * size_t(locked.Pitch), texels.data(), texels.size());
  }
}

// Holds what one input has created on the device, so that later calls can pick from earlier
// results. Objects stay alive until the session ends, even when no longer bound, which keeps the
// pointers in both lists valid. The device itself is borrowed and must outlive the session.
class Session {
 public:
  explicit Session(SoftwareDevice* device) : device_(device) {
    IDirect3DSurface9* backBuffer = nullptr;
    // The back buffer goes in first, so copies and target changes have a surface to work with
    // before any is made. GetRenderTarget adds a reference, which Keep takes over.
    if (device_->GetRenderTarget(0, &backBuffer) == D3D_OK) surfaces_.push_back(Keep(backBuffer));
  }
  ~Session() {
    for (IUnknown* object : owned_) object->Release();
  }
  // A copy would release the same references a second time.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Call(FuzzedDataProvider& in);

 private:
  // Takes over the caller's one reference and passes the pointer through. Keep an object once per
  // reference held, or the destructor releases it too often.
  template <class T>
  T* Keep(T* object) {
    if (object != nullptr) owned_.push_back(object);
    return object;
  }
  void Draw(FuzzedDataProvider& in, bool indexed);
  void MakeTexture(FuzzedDataProvider& in);
  void LockTexture(FuzzedDataProvider& in);
  void UseRenderTarget(FuzzedDataProvider& in);
  // The built-in program pair with random constants and a cube texture on one of its samplers, or none.
  void UsePrograms(FuzzedDataProvider& in);
  // Braces evaluate their items from left to right, so the four edges leave the input in a fixed
  // order, which function arguments would not promise.
  RECT Rect(FuzzedDataProvider& in) { return RECT{Edge(in), Edge(in), Edge(in), Edge(in)}; }

  SoftwareDevice* device_;
  // The only list that owns references; the two below hold plain pointers to objects that are also
  // in here.
  std::vector<IUnknown*> owned_;
  std::vector<IDirect3DTexture9*> textures_;
  // Colour surfaces only: depth surfaces are kept in owned_ but left out here, so they are never
  // picked as a copy's source or as a render target.
  std::vector<IDirect3DSurface9*> surfaces_;
};

// Makes one device call, or one small group of them, chosen by the input. Results are mostly
// ignored, because a refusal is a valid answer; a failure shows as a crash, a sanitizer report or
// the trap in LockTexture.
void Session::Call(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 18)) {
    case 0: {
      // The numbers run past the last render state Direct3D 9 names, 209, so unknown states are
      // tried as well. The stage, sampler and light ranges below overshoot in the same way.
      const auto state = D3DRENDERSTATETYPE(in.ConsumeIntegralInRange(0, 215));
      device_->SetRenderState(state, Value(in));
      break;
    }
    case 1: {
      const DWORD stage = in.ConsumeIntegralInRange<DWORD>(0, 8);
      const auto type = D3DTEXTURESTAGESTATETYPE(in.ConsumeIntegralInRange(0, 34));
      device_->SetTextureStageState(stage, type, Value(in));
      break;
    }
    case 2: {
      const DWORD sampler = in.ConsumeIntegralInRange<DWORD>(0, 8);
      const auto type = D3DSAMPLERSTATETYPE(in.ConsumeIntegralInRange(0, 14));
      device_->SetSamplerState(sampler, type, Value(in));
      break;
    }
    case 3: {
      // 0 names no transform, while 300 is the world matrix of index 44, as D3DTS_WORLD is 256.
      constexpr DWORD kTransforms[] = {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD, D3DTS_TEXTURE0, D3DTS_TEXTURE0 + 1,
                                       0, 300};
      D3DMATRIX m;
      for (auto& row : m.m) {
        for (float& value : row) value = Number(in);
      }
      device_->SetTransform(D3DTRANSFORMSTATETYPE(in.PickValueInArray(kTransforms)), &m);
      break;
    }
    case 4: {
      // Position and size come from Value, so an offset plus a width can wrap round in 32 bits.
      const D3DVIEWPORT9 viewport{Value(in), Value(in), Value(in), Value(in), Number(in), Number(in)};
      device_->SetViewport(&viewport);
      break;
    }
    case 5: {
      const RECT scissor = Rect(in);
      device_->SetScissorRect(&scissor);
      break;
    }
    case 6: {
      std::vector<D3DRECT> rects(in.ConsumeIntegralInRange<size_t>(0, 3));
      for (D3DRECT& r : rects) r = D3DRECT{Edge(in), Edge(in), Edge(in), Edge(in)};
      // The values 0 to 7 give every mix of target, depth and stencil, including none.
      const DWORD flags = in.ConsumeIntegralInRange(0, 7);
      const D3DCOLOR color = in.ConsumeIntegral<DWORD>();
      device_->Clear(DWORD(rects.size()), rects.empty() ? nullptr : rects.data(), flags, color, Number(in), 0);
      break;
    }
    case 7: Draw(in, false); break;
    case 8: Draw(in, true); break;
    case 9: MakeTexture(in); break;
    case 10: {
      // A null texture unbinds the stage.
      IDirect3DTexture9* texture = textures_.empty() || in.ConsumeBool() ? nullptr : Pick(in, textures_);
      device_->SetTexture(in.ConsumeIntegralInRange<DWORD>(0, 8), texture);
      break;
    }
    case 11: {
      D3DLIGHT9 light;
      light.Type = D3DLIGHTTYPE(in.ConsumeIntegralInRange(0, 4));
      for (float* f : {&light.Diffuse.r, &light.Diffuse.g, &light.Diffuse.b, &light.Ambient.r, &light.Specular.g,
                       &light.Position.x, &light.Position.y, &light.Position.z, &light.Direction.x,
                       &light.Direction.y, &light.Direction.z, &light.Range, &light.Falloff, &light.Attenuation0,
                       &light.Attenuation1, &light.Attenuation2, &light.Theta, &light.Phi}) {
        *f = Number(in);
      }
      // The fields that take no input are set to constants, so that no part of the light is left
      // uninitialised and a replay sees the same values.
      light.Diffuse.a = light.Ambient.g = light.Ambient.b = light.Ambient.a = 1.0f;
      light.Specular.r = light.Specular.b = light.Specular.a = 0.5f;
      const DWORD index = in.ConsumeIntegralInRange<DWORD>(0, 9);
      device_->SetLight(index, &light);
      device_->LightEnable(index, in.ConsumeBool());
      break;
    }
    case 12: {
      D3DMATERIAL9 material;
      // The material is filled as a flat run of floats: four colours of four parts and the power,
      // 17 in all.
      float* values = &material.Diffuse.r;
      for (size_t i = 0; i < sizeof(material) / sizeof(float); ++i) values[i] = Number(in);
      device_->SetMaterial(&material);
      break;
    }
    case 13: device_->SetFVF(Value(in)); break;
    case 14: UseRenderTarget(in); break;
    case 15: {
      if (surfaces_.empty()) break;
      // Both picks may land on the same surface, so copies onto themselves, with overlapping
      // rectangles, are tried too.
      IDirect3DSurface9* from = Pick(in, surfaces_);
      IDirect3DSurface9* to = Pick(in, surfaces_);
      const RECT source = Rect(in);
      const RECT destination = Rect(in);
      const RECT* sourceRect = in.ConsumeBool() ? &source : nullptr;
      const RECT* destinationRect = in.ConsumeBool() ? &destination : nullptr;
      const auto filter = D3DTEXTUREFILTERTYPE(in.ConsumeIntegralInRange(0, 3));
      device_->StretchRect(from, sourceRect, to, destinationRect, filter);
      break;
    }
    case 16: LockTexture(in); break;
    case 17: UsePrograms(in); break;
    default: {
      // The scene here is empty; draws open and close their own.
      device_->BeginScene();
      device_->EndScene();
      device_->Present(nullptr, nullptr, nullptr, nullptr);
      break;
    }
  }
}

void Session::UsePrograms(FuzzedDataProvider& in) {
  if (!in.ConsumeBool()) {
    // Back to the fixed pipeline for the draws that follow.
    device_->SetVertexShader(nullptr);
    device_->SetPixelShader(nullptr);
    return;
  }
  const std::vector<DWORD> vertexTokens = BuiltInProgramTokens(BuiltInProgram::kToonVertex);
  const std::vector<DWORD> pixelTokens = BuiltInProgramTokens(BuiltInProgram::kToonPixel);
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  if (device_->CreateVertexShader(vertexTokens.data(), &vertexShader) == D3D_OK) {
    device_->SetVertexShader(vertexShader);
    // The creation reference is dropped at once, as the binding keeps the shader alive; it is
    // therefore not passed to Keep.
    vertexShader->Release();
  }
  // The choice is drawn before the creation is tried, so it uses input either way. When it says
  // no, the pixel stage stays as an earlier call left it.
  if (in.ConsumeBool() && device_->CreatePixelShader(pixelTokens.data(), &pixelShader) == D3D_OK) {
    device_->SetPixelShader(pixelShader);
    pixelShader->Release();
  }
  float constants[9][4];
  for (auto& constant : constants) {
    for (float& value : constant) value = Number(in);
  }
  device_->SetVertexShaderConstantF(0, &constants[0][0], 9);
  // The pixel program receives the first four of the same nine constants.
  device_->SetPixelShaderConstantF(0, &constants[0][0], 4);
  IDirect3DCubeTexture9* cube = nullptr;
  const UINT edge = in.ConsumeIntegralInRange<UINT>(1, 16);
  const UINT levels = in.ConsumeIntegralInRange<UINT>(0, 3);
  // A refused cube ends the call, but the programs and constants set above stay in force.
  if (device_->CreateCubeTexture(edge, levels, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr) != D3D_OK) return;
  const auto face = D3DCUBEMAP_FACES(in.ConsumeIntegralInRange(0, 5));
  D3DLOCKED_RECT locked;
  // Only the top level of one face receives texels; the other faces and levels are left as
  // created.
  if (cube->LockRect(face, 0, &locked, nullptr, 0) == D3D_OK) {
    FillLocked(in, locked, D3DFMT_X8R8G8B8, edge, edge);
    cube->UnlockRect(face, 0);
  }
  device_->SetTexture(in.ConsumeIntegralInRange<DWORD>(0, 3), cube);
  cube->Release();  // the device keeps its binding
}

void Session::Draw(FuzzedDataProvider& in, bool indexed) {
  // Direct3D names the types 1 to 6, so 0 and 7 test the refusal of unknown ones.
  const auto type = D3DPRIMITIVETYPE(in.ConsumeIntegralInRange(0, 7));
  const UINT primitives = in.ConsumeIntegralInRange<UINT>(0, kMaxPrimitives);
  // Half the strides are any number of bytes, including 0 and odd ones; the others are whole words
  // from 12 to 48 bytes, as real vertices have.
  const UINT stride =
      in.ConsumeBool() ? in.ConsumeIntegralInRange<UINT>(0, kMaxStride) : 4 * in.ConsumeIntegralInRange<UINT>(3, 12);
  const size_t indexCount = size_t(VerticesForPrimitives(type, primitives));
  device_->BeginScene();
  if (!indexed) {
    // The buffer holds exactly the vertices the draw may use, plus the slack: 6 vertices of 20
    // bytes give 120 + 256 = 376 bytes. An access beyond that leaves the allocation, where an
    // address sanitizer can see it.
    std::vector<uint8_t> vertices(indexCount * stride + kVertexSlack);
    FillWords(in, &vertices);
    device_->DrawPrimitiveUP(type, primitives, vertices.data(), stride);
  } else {
    const UINT minIndex = in.ConsumeIntegralInRange<UINT>(0, 8);
    const UINT vertexCount = in.ConsumeIntegralInRange<UINT>(0, 24);
    const bool wide = in.ConsumeBool();
    std::vector<uint32_t> indices32(indexCount);
    std::vector<uint16_t> indices16(indexCount);
    for (size_t i = 0; i < indexCount; ++i) {
      // Mostly in range, sometimes not.
      const uint32_t index = in.ConsumeIntegralInRange(0, 15) == 0 ? in.ConsumeIntegral<uint32_t>()
                                                                     : in.ConsumeIntegralInRange<uint32_t>(0, 32);
      indices32[i] = index;
      // Both widths are filled and one is passed on. The narrow copy keeps the low 16 bits, so
      // 70000 becomes 4464.
      indices16[i] = uint16_t(index);
    }
    // Room for the vertices from 0 up to minIndex + vertexCount, as indices count from the start
    // of the buffer. With 8 and 24 that is 32 vertices, so even the ordinary index 32 falls one
    // past the end and the device has to check it.
    std::vector<uint8_t> vertices((size_t(minIndex) + vertexCount) * stride + kVertexSlack);
    FillWords(in, &vertices);
    device_->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitives,
                                    wide ? static_cast<const void*>(indices32.data()) : indices16.data(),
                                    wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, vertices.data(), stride);
  }
  device_->EndScene();
}

void Session::MakeTexture(FuzzedDataProvider& in) {
  const UINT width = in.ConsumeIntegralInRange<UINT>(0, kMaxSide);
  const UINT height = in.ConsumeIntegralInRange<UINT>(0, kMaxSide);
  const D3DFORMAT format = in.PickValueInArray(kColourFormats);
  const bool renderTarget = in.ConsumeBool();
  IDirect3DTexture9* texture = nullptr;
  // Sides of 0 are tried too, and a level count of 0 asks for the full chain.
  if (device_->CreateTexture(width, height, in.ConsumeIntegralInRange<UINT>(0, 5),
                             renderTarget ? D3DUSAGE_RENDERTARGET : 0, format,
                             renderTarget ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK) {
    return;
  }
  textures_.push_back(Keep(texture));
  D3DLOCKED_RECT locked;
  // Only managed textures are filled here; a render target gets its contents from clears, copies
  // and draws.
  if (!renderTarget && texture->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
    FillLocked(in, locked, format, width, height);
    texture->UnlockRect(0);
  }
  IDirect3DSurface9* level = nullptr;
  // The level surface carries a reference of its own, so it is kept beside its texture.
  if (renderTarget && texture->GetSurfaceLevel(0, &level) == D3D_OK) surfaces_.push_back(Keep(level));
  // Binding at once makes it likely that a later draw samples the new texture.
  device_->SetTexture(in.ConsumeIntegralInRange<DWORD>(0, 7), texture);
}

void Session::LockTexture(FuzzedDataProvider& in) {
  if (textures_.empty()) return;
  IDirect3DTexture9* texture = Pick(in, textures_);
  const UINT level = in.ConsumeIntegralInRange<UINT>(0, 3);
  D3DSURFACE_DESC desc;
  // A level the texture does not have is refused here, which also makes desc valid for the check
  // below.
  if (texture->GetLevelDesc(level, &desc) != D3D_OK) return;
  const RECT rect = Rect(in);
  D3DLOCKED_RECT locked;
  if (texture->LockRect(level, &locked, &rect, 0) != D3D_OK) return;
  // Accepted: the rectangle must lie in the level.
  if (rect.left < 0 || rect.top < 0 || rect.right > LONG(desc.Width) || rect.bottom > LONG(desc.Height) ||
      rect.left >= rect.right || rect.top >= rect.bottom) {
    // Stops the run so that the fuzzer records the input: on an 8 x 8 level, for instance, an
    // accepted rectangle with right = 12 ends here. An empty or inverted one counts as a fault as
    // well.
    __builtin_trap();
  }
  // The size is that of the rectangle, not of the level, since the locked pointer starts at its
  // corner.
  FillLocked(in, locked, desc.Format, UINT(rect.right - rect.left), UINT(rect.bottom - rect.top));
  texture->UnlockRect(level);
}

void Session::UseRenderTarget(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {
      IDirect3DSurface9* surface = nullptr;
      const UINT width = in.ConsumeIntegralInRange<UINT>(0, kMaxSide);
      const UINT height = in.ConsumeIntegralInRange<UINT>(0, kMaxSide);
      const D3DFORMAT format = in.PickValueInArray(kColourFormats);
      if (device_->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, in.ConsumeBool(), &surface,
                                      nullptr) == D3D_OK) {
        surfaces_.push_back(Keep(surface));
      }
      break;
    }
    case 1: {
      IDirect3DSurface9* surface = nullptr;
      const UINT width = in.ConsumeIntegralInRange<UINT>(0, kMaxSide);
      const UINT height = in.ConsumeIntegralInRange<UINT>(0, kMaxSide);
      const D3DFORMAT format = in.PickValueInArray(kDepthFormats);
      if (device_->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, 0, in.ConsumeBool(), &surface,
                                             nullptr) == D3D_OK) {
        Keep(surface);
        // The depth surface is bound whatever its size, so it may be smaller than the current
        // render target.
        device_->SetDepthStencilSurface(surface);
      }
      break;
    }
    case 2:
      if (!surfaces_.empty()) device_->SetRenderTarget(0, Pick(in, surfaces_));
      break;
    default:
      // Later draws and clears then run without a depth buffer.
      device_->SetDepthStencilSurface(nullptr);
      break;
  }
}

}  // namespace

// Sets up a new device for each input, so that nothing carries over from one run to the next, then
// makes calls until the input or the limit is used up.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Numbers and choices are taken from the end of the data and texel bytes from its front, so the
  // two meet as the input is spent.
  FuzzedDataProvider in(data, size);
  SoftwareDeviceOptions options;
  options.width = in.ConsumeIntegralInRange<UINT>(1, kMaxSide);
  options.height = in.ConsumeIntegralInRange<UINT>(1, kMaxSide);
  options.backBufferFormat = in.ConsumeBool() ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
  options.autoDepthStencil = in.ConsumeBool();
  options.depthFormat = in.PickValueInArray(kDepthFormats);
  // Drawing on the calling thread: starting raster threads for every input would cost more than its calls,
  // and a finding must replay exactly.
  options.adapter.rasterThreads = 1;
  SoftwareDevice* device = CreateSoftwareDevice(options);
  if (device == nullptr) return 0;
  {
    // The inner block ends the session, and with it every reference it holds, before the device is
    // released.
    Session session(device);
    // A call that runs out of input still finishes: the provider then returns the low end of each
    // range.
    for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) session.Call(in);
  }
  device->Release();
  return 0;
}
