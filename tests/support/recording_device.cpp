/*
 * Forwards device calls to an inner Direct3D 9 device and keeps a record of each forwarded call. A
 * wrapper runs the inner call, the Describe overloads turn the chosen arguments into numbers and
 * text, MakeCall joins them, and Append stores the record before the result goes back to the
 * caller. One mutex guards the list and the reference count but is not held during the inner call,
 * so calls from several threads are listed in the order they reach Append.
 */
#include "tests/support/recording_device.h"

#include <bit>
#include <cstdio>
#include <type_traits>

#include "sys/video/primitive_counts.h"

namespace TS50::video {

namespace {

// Stores an argument twice, as a number for exact comparison and as text for the transcript. An
// opening bracket at the end of the text means that this is the first argument, which takes no
// comma.
void AddArg(RecordedCall& call, std::int64_t value, const std::string& text) {
  call.args.push_back(value);
  if (call.text.back() != '(') call.text += ", ";
  call.text += text;
}

template <class T>
requires std::is_integral_v<T> || std::is_enum_v<T>
void Describe(RecordedCall& call, T value) {
  // The sign of the promoted type decides how the text is printed: a DWORD of 0xFFFFFFFF reads
  // 4294967295, while an int of -1 reads -1.
  const auto promoted = +value;  // an enumeration becomes its underlying integer
  const auto number = static_cast<std::int64_t>(promoted);
  AddArg(call, number,
         std::is_signed_v<decltype(promoted)> ? std::to_string(number)
                                              : std::to_string(static_cast<std::uint64_t>(promoted)));
}

// The number is the float's bit pattern, so 1.0f is stored as 0x3F800000 (1065353216) while the
// text says 1. Compare the numbers where precision matters, since %g rounds the text to six
// significant digits.
void Describe(RecordedCall& call, float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  AddArg(call, std::bit_cast<std::uint32_t>(value), text);
}

// Null is spelled out because what %p prints for it depends on the C library. Other addresses can
// change from run to run, so a transcript that holds them is not a fixed text.
void Describe(RecordedCall& call, const void* object) {
  char text[32];
  if (object == nullptr) {
    std::snprintf(text, sizeof text, "null");
  } else {
    std::snprintf(text, sizeof text, "%p", object);
  }
  AddArg(call, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(object)), text);
}

// A matrix adds sixteen arguments, row by row, but a null pointer adds just one, so the number of
// arguments tells the two apart.
void Describe(RecordedCall& call, const D3DMATRIX* matrix) {
  // The cast selects the const void* overload; a bare nullptr would fit several of the pointer
  // overloads equally well.
  if (matrix == nullptr) return Describe(call, static_cast<const void*>(nullptr));
  for (const auto& row : matrix->m) {
    for (float value : row) Describe(call, value);
  }
}

// Adds left, top, right and bottom, or a single null. Whatever follows a rectangle shifts with it:
// StretchRect records 11 arguments with both rectangles given and 5 with neither.
void Describe(RecordedCall& call, const RECT* rect) {
  if (rect == nullptr) return Describe(call, static_cast<const void*>(nullptr));
  for (LONG value : {rect->left, rect->top, rect->right, rect->bottom}) Describe(call, value);
}

// Six arguments: four integers, then the depth range as float bit patterns.
void Describe(RecordedCall& call, const D3DVIEWPORT9* viewport) {
  if (viewport == nullptr) return Describe(call, static_cast<const void*>(nullptr));
  for (DWORD value : {viewport->X, viewport->Y, viewport->Width, viewport->Height}) Describe(call, value);
  Describe(call, viewport->MinZ);
  Describe(call, viewport->MaxZ);
}

// Taken by reference, as colours are members of a material or light whose pointer has already been
// checked.
void Describe(RecordedCall& call, const D3DCOLORVALUE& color) {
  for (float value : {color.r, color.g, color.b, color.a}) Describe(call, value);
}

// Seventeen arguments: four colours of four floats each, in the order diffuse, ambient, specular,
// emissive, then the power.
void Describe(RecordedCall& call, const D3DMATERIAL9* material) {
  if (material == nullptr) return Describe(call, static_cast<const void*>(nullptr));
  for (const D3DCOLORVALUE* color :
       {&material->Diffuse, &material->Ambient, &material->Specular, &material->Emissive}) {
    Describe(call, *color);
  }
  Describe(call, material->Power);
}

// Twenty-six arguments: the type, three colours and thirteen floats. Specular comes before ambient
// here, the other way round from the material above, so indices into the two lists are not
// interchangeable.
void Describe(RecordedCall& call, const D3DLIGHT9* light) {
  if (light == nullptr) return Describe(call, static_cast<const void*>(nullptr));
  Describe(call, light->Type);
  Describe(call, light->Diffuse);
  Describe(call, light->Specular);
  Describe(call, light->Ambient);
  for (float value : {light->Position.x, light->Position.y, light->Position.z, light->Direction.x, light->Direction.y,
                      light->Direction.z, light->Range, light->Falloff, light->Attenuation0, light->Attenuation1,
                      light->Attenuation2, light->Theta, light->Phi}) {
    Describe(call, value);
  }
}

// The fold over the comma operator runs left to right, which keeps arguments in the order given.
// For example, the name SetRenderState with 7 and 1 gives the text "SetRenderState(7, 1)" and the
// numbers 7 and 1. The result is kept in its own field and does not appear in the text.
template <class... Args>
RecordedCall MakeCall(const char* name, HRESULT result, const Args&... args) {
  RecordedCall call;
  call.name = name;
  call.text = std::string(name) + "(";
  (Describe(call, args), ...);
  call.text += ")";
  call.result = result;
  return call;
}

// An object an out-pointer received, or null when the call failed.
template <class Object>
const void* Received(HRESULT result, Object** out) {
  // The result is tested before *out is read, because a failed call need not have written anything
  // there.
  return SUCCEEDED(result) && out != nullptr ? static_cast<const void*>(*out) : nullptr;
}

}  // namespace

// Holds a reference of its own, so the inner device stays alive as long as the wrapper does; the
// destructor gives it back.
RecordingDevice::RecordingDevice(IDirect3DDevice9* inner) : inner_(inner) { inner_->AddRef(); }

RecordingDevice::~RecordingDevice() { inner_->Release(); }

// Counts references to the wrapper only; the inner device's count is not touched.
ULONG RecordingDevice::AddRef() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ++references_;
}

ULONG RecordingDevice::Release() {
  ULONG remaining;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A count already at zero stays there instead of wrapping round to the largest ULONG.
    if (references_ == 0) return 0;
    remaining = --references_;
  }
  // The lock's scope has ended by now: mutex_ is a member, and unlocking it after the delete would
  // touch a destroyed object. The local copy of the count is what can still be returned.
  if (remaining == 0) delete this;
  return remaining;
}

// The inner call is usually written as the result argument, so it has finished before anything is
// recorded. Passing the result through lets a wrapper be a single return statement. Failed calls
// are recorded like successful ones.
template <class... Args>
HRESULT RecordingDevice::Log(const char* name, HRESULT result, const Args&... args) {
  Append(MakeCall(name, result, args...));
  return result;
}

// The record is complete when it arrives, so the lock covers just the insertion and not the
// formatting.
void RecordingDevice::Append(RecordedCall call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

// Returns a copy made under the lock, so later calls do not change what the caller holds.
std::vector<RecordedCall> RecordingDevice::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

// Matches the whole name, case included, and keeps the call order. It goes through calls_ directly
// because Calls() would lock the same non-recursive mutex again.
std::vector<RecordedCall> RecordingDevice::CallsNamed(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<RecordedCall> named;
  for (const RecordedCall& call : calls_) {
    if (call.name == name) named.push_back(call);
  }
  return named;
}

// Counts in place, without copying records and their vertex data as CallsNamed does.
std::size_t RecordingDevice::CountCalls(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t count = 0;
  for (const RecordedCall& call : calls_) count += call.name == name ? 1 : 0;
  return count;
}

// One line per call, each ended by a newline; no calls give an empty string. Results, vertices and
// indices are not part of it.
std::string RecordingDevice::Transcript() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string transcript;
  for (const RecordedCall& call : calls_) transcript += call.text + "\n";
  return transcript;
}

// Empties the record but leaves the inner device's state alone, so a test can drop its set-up
// calls and look at what follows.
void RecordingDevice::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

HRESULT RecordingDevice::TestCooperativeLevel() { return Log("TestCooperativeLevel", inner_->TestCooperativeLevel()); }

HRESULT RecordingDevice::GetDirect3D(IDirect3D9** direct3d) {
  return Log("GetDirect3D", inner_->GetDirect3D(direct3d));
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS9* caps) { return Log("GetDeviceCaps", inner_->GetDeviceCaps(caps)); }

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
  // The size is read after the inner call, so the record shows the parameters as the inner device
  // left them. Only width and height are recorded.
  const HRESULT result = inner_->Reset(parameters);
  // The null needs its type spelled out, or the choice between the pointer overloads of Describe
  // would be ambiguous.
  return parameters != nullptr ? Log("Reset", result, parameters->BackBufferWidth, parameters->BackBufferHeight)
                               : Log("Reset", result, static_cast<const void*>(nullptr));
}

HRESULT RecordingDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                 const void* dirtyRegion) {
  // None of the arguments is recorded, so the text is "Present()" whatever rectangles or window
  // were passed.
  return Log("Present", inner_->Present(sourceRect, destRect, destWindowOverride, dirtyRegion));
}

HRESULT RecordingDevice::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                       IDirect3DSurface9** backBufferSurface) {
  // The inner call has a statement of its own because C++ does not fix the order in which
  // arguments are evaluated: inside the Log call, Received could read the out-pointer before it
  // was filled. The other wrappers that record a received object follow the same pattern.
  const HRESULT result = inner_->GetBackBuffer(swapChain, backBuffer, type, backBufferSurface);
  return Log("GetBackBuffer", result, swapChain, backBuffer, type, Received(result, backBufferSurface));
}

HRESULT RecordingDevice::SetDialogBoxMode(BOOL enableDialogs) {
  return Log("SetDialogBoxMode", inner_->SetDialogBoxMode(enableDialogs), enableDialogs);
}

HRESULT RecordingDevice::SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) {
  return Log("SetCursorProperties", inner_->SetCursorProperties(xHotSpot, yHotSpot, cursorBitmap), xHotSpot, yHotSpot,
             static_cast<const void*>(cursorBitmap));
}

void RecordingDevice::SetCursorPosition(int x, int y, DWORD flags) {
  inner_->SetCursorPosition(x, y, flags);
  // The inner method returns nothing, so D3D_OK is recorded.
  Log("SetCursorPosition", D3D_OK, x, y, flags);
}

BOOL RecordingDevice::ShowCursor(BOOL show) {
  const BOOL previous = inner_->ShowCursor(show);
  // The result field holds the previous visibility here, not an HRESULT; TRUE and FALSE both pass
  // SUCCEEDED.
  Log("ShowCursor", previous, show);
  return previous;
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) {
  const HRESULT result = inner_->CreateTexture(width, height, levels, usage, format, pool, texture, sharedHandle);
  // The new texture comes last, at args[6], and is null when creation failed. The shared handle is
  // left out, as in the other create calls.
  return Log("CreateTexture", result, width, height, levels, usage, format, pool, Received(result, texture));
}

HRESULT RecordingDevice::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle) {
  const HRESULT result = inner_->CreateCubeTexture(edgeLength, levels, usage, format, pool, cubeTexture, sharedHandle);
  // A cube has one edge length in place of width and height, so each later argument sits one place
  // earlier than for CreateTexture, with the texture at args[5].
  return Log("CreateCubeTexture", result, edgeLength, levels, usage, format, pool, Received(result, cubeTexture));
}

HRESULT RecordingDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                            DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                                            HANDLE* sharedHandle) {
  const HRESULT result = inner_->CreateRenderTarget(width, height, format, multiSample, multisampleQuality, lockable,
                                                    surface, sharedHandle);
  // The surface is at args[6], after the lockable flag; the depth-stencil version below has the
  // discard flag in that place.
  return Log("CreateRenderTarget", result, width, height, format, multiSample, multisampleQuality, lockable,
             Received(result, surface));
}

HRESULT RecordingDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                                   BOOL discard, IDirect3DSurface9** surface, HANDLE* sharedHandle) {
  const HRESULT result = inner_->CreateDepthStencilSurface(width, height, format, multiSample, multisampleQuality,
                                                           discard, surface, sharedHandle);
  return Log("CreateDepthStencilSurface", result, width, height, format, multiSample, multisampleQuality, discard,
             Received(result, surface));
}

HRESULT RecordingDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                     IDirect3DSurface9** surface, HANDLE* sharedHandle) {
  const HRESULT result = inner_->CreateOffscreenPlainSurface(width, height, format, pool, surface, sharedHandle);
  return Log("CreateOffscreenPlainSurface", result, width, height, format, pool, Received(result, surface));
}

HRESULT RecordingDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) {
  // Both surfaces are recorded by address, source first, so a test can tell the direction of the
  // copy.
  return Log("GetRenderTargetData", inner_->GetRenderTargetData(renderTarget, destSurface),
             static_cast<const void*>(renderTarget), static_cast<const void*>(destSurface));
}

HRESULT RecordingDevice::StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                     IDirect3DSurface9* destSurface, const RECT* destRect,
                                     D3DTEXTUREFILTERTYPE filter) {
  // The order is source, its rectangle, destination, its rectangle, filter. The filter is the last
  // entry whether or not the rectangles are null, so it is best read from the end.
  return Log("StretchRect", inner_->StretchRect(sourceSurface, sourceRect, destSurface, destRect, filter),
             static_cast<const void*>(sourceSurface), sourceRect, static_cast<const void*>(destSurface), destRect,
             filter);
}

HRESULT RecordingDevice::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
  const HRESULT result = inner_->CreateQuery(type, query);
  return Log("CreateQuery", result, type, Received(result, query));
}

HRESULT RecordingDevice::SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) {
  // The address equals the one recorded when the surface was created, which lets a test follow a
  // surface from creation to use. Null is recorded when the slot is cleared.
  return Log("SetRenderTarget", inner_->SetRenderTarget(renderTargetIndex, renderTarget), renderTargetIndex,
             static_cast<const void*>(renderTarget));
}

HRESULT RecordingDevice::GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) {
  const HRESULT result = inner_->GetRenderTarget(renderTargetIndex, renderTarget);
  return Log("GetRenderTarget", result, renderTargetIndex, Received(result, renderTarget));
}

HRESULT RecordingDevice::SetDepthStencilSurface(IDirect3DSurface9* newZStencil) {
  return Log("SetDepthStencilSurface", inner_->SetDepthStencilSurface(newZStencil),
             static_cast<const void*>(newZStencil));
}

HRESULT RecordingDevice::GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) {
  const HRESULT result = inner_->GetDepthStencilSurface(zStencilSurface);
  return Log("GetDepthStencilSurface", result, Received(result, zStencilSurface));
}

HRESULT RecordingDevice::BeginScene() { return Log("BeginScene", inner_->BeginScene()); }

HRESULT RecordingDevice::EndScene() { return Log("EndScene", inner_->EndScene()); }

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  // The rectangles are left out and only their count is kept. The colour reads as an unsigned
  // decimal, 4278190080 for 0xFF000000, and z in args[3] is a float bit pattern.
  return Log("Clear", inner_->Clear(count, rects, flags, color, z, stencil), count, flags, color, z, stencil);
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  // Records 17 arguments, the state and sixteen matrix elements, or 2 when the matrix is null.
  return Log("SetTransform", inner_->SetTransform(state, matrix), state, matrix);
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  // Only the state asked for is recorded, not the matrix that came back. The other getters of
  // plain values likewise leave their output out, while getters of objects record the address
  // received.
  return Log("GetTransform", inner_->GetTransform(state, matrix), state);
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9* viewport) {
  return Log("SetViewport", inner_->SetViewport(viewport), viewport);
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT9* viewport) {
  return Log("GetViewport", inner_->GetViewport(viewport));
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL9* material) {
  return Log("SetMaterial", inner_->SetMaterial(material), material);
}

HRESULT RecordingDevice::GetMaterial(D3DMATERIAL9* material) {
  return Log("GetMaterial", inner_->GetMaterial(material));
}

HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
  return Log("SetLight", inner_->SetLight(index, light), index, light);
}

HRESULT RecordingDevice::GetLight(DWORD index, D3DLIGHT9* light) {
  return Log("GetLight", inner_->GetLight(index, light), index);
}

HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable) {
  return Log("LightEnable", inner_->LightEnable(index, enable), index, enable);
}

HRESULT RecordingDevice::GetLightEnable(DWORD index, BOOL* enable) {
  return Log("GetLightEnable", inner_->GetLightEnable(index, enable), index);
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  // The value is recorded as the DWORD passed: a state that takes a float shows its bit pattern,
  // so 1.0f appears as 1065353216.
  return Log("SetRenderState", inner_->SetRenderState(state, value), state, value);
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  return Log("GetRenderState", inner_->GetRenderState(state, value), state);
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  // A null texture, which unbinds the stage, is recorded as null with the number 0.
  return Log("SetTexture", inner_->SetTexture(stage, texture), stage, static_cast<const void*>(texture));
}

HRESULT RecordingDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  const HRESULT result = inner_->GetTexture(stage, texture);
  return Log("GetTexture", result, stage, Received(result, texture));
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  return Log("SetTextureStageState", inner_->SetTextureStageState(stage, type, value), stage, type, value);
}

HRESULT RecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  return Log("GetTextureStageState", inner_->GetTextureStageState(stage, type, value), stage, type);
}

HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  return Log("SetSamplerState", inner_->SetSamplerState(sampler, type, value), sampler, type, value);
}

HRESULT RecordingDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  return Log("GetSamplerState", inner_->GetSamplerState(sampler, type, value), sampler, type);
}

HRESULT RecordingDevice::SetScissorRect(const RECT* rect) {
  return Log("SetScissorRect", inner_->SetScissorRect(rect), rect);
}

HRESULT RecordingDevice::GetScissorRect(RECT* rect) { return Log("GetScissorRect", inner_->GetScissorRect(rect)); }

HRESULT RecordingDevice::SetFVF(DWORD fvf) { return Log("SetFVF", inner_->SetFVF(fvf), fvf); }

HRESULT RecordingDevice::GetFVF(DWORD* fvf) { return Log("GetFVF", inner_->GetFVF(fvf)); }

HRESULT RecordingDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                 IDirect3DVertexDeclaration9** declaration) {
  const HRESULT result = inner_->CreateVertexDeclaration(elements, declaration);
  // The vertex elements are not recorded, so declarations can be told apart only by the address
  // received.
  return Log("CreateVertexDeclaration", result, Received(result, declaration));
}

HRESULT RecordingDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  return Log("SetVertexDeclaration", inner_->SetVertexDeclaration(declaration), static_cast<const void*>(declaration));
}

HRESULT RecordingDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
  const HRESULT result = inner_->GetVertexDeclaration(declaration);
  return Log("GetVertexDeclaration", result, Received(result, declaration));
}

HRESULT RecordingDevice::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
  const HRESULT result = inner_->CreateVertexShader(function, shader);
  // The shader's code is left out; the address received is the sole argument and links this call
  // to later SetVertexShader calls.
  return Log("CreateVertexShader", result, Received(result, shader));
}

HRESULT RecordingDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
  return Log("SetVertexShader", inner_->SetVertexShader(shader), static_cast<const void*>(shader));
}

HRESULT RecordingDevice::GetVertexShader(IDirect3DVertexShader9** shader) {
  const HRESULT result = inner_->GetVertexShader(shader);
  return Log("GetVertexShader", result, Received(result, shader));
}

HRESULT RecordingDevice::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) {
  // Records which registers were written but not the values, so two uploads of different data to
  // the same range read alike. The pixel shader version does the same.
  return Log("SetVertexShaderConstantF", inner_->SetVertexShaderConstantF(startRegister, data, vector4fCount),
             startRegister, vector4fCount);
}

HRESULT RecordingDevice::GetVertexShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) {
  return Log("GetVertexShaderConstantF", inner_->GetVertexShaderConstantF(startRegister, data, vector4fCount),
             startRegister, vector4fCount);
}

HRESULT RecordingDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
  const HRESULT result = inner_->CreatePixelShader(function, shader);
  return Log("CreatePixelShader", result, Received(result, shader));
}

HRESULT RecordingDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
  return Log("SetPixelShader", inner_->SetPixelShader(shader), static_cast<const void*>(shader));
}

HRESULT RecordingDevice::GetPixelShader(IDirect3DPixelShader9** shader) {
  const HRESULT result = inner_->GetPixelShader(shader);
  return Log("GetPixelShader", result, Received(result, shader));
}

HRESULT RecordingDevice::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) {
  return Log("SetPixelShaderConstantF", inner_->SetPixelShaderConstantF(startRegister, data, vector4fCount),
             startRegister, vector4fCount);
}

HRESULT RecordingDevice::GetPixelShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) {
  return Log("GetPixelShaderConstantF", inner_->GetPixelShaderConstantF(startRegister, data, vector4fCount),
             startRegister, vector4fCount);
}

HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                         const void* vertexStreamZeroData, UINT vertexStreamZeroStride) {
  // The inner call comes first because its success decides whether the vertex memory is read
  // below.
  const HRESULT result =
      inner_->DrawPrimitiveUP(primitiveType, primitiveCount, vertexStreamZeroData, vertexStreamZeroStride);
  // Uses MakeCall and Append rather than Log, as the vertices have to be added before the record
  // enters the list. The data pointer itself is not among the arguments.
  RecordedCall call = MakeCall("DrawPrimitiveUP", result, primitiveType, primitiveCount, vertexStreamZeroStride);
  // The inner device accepted the call, so the vertices it declares are there to copy.
  if (SUCCEEDED(result) && vertexStreamZeroData != nullptr) {
    const auto* bytes = static_cast<const std::uint8_t*>(vertexStreamZeroData);
    // The bytes are copied because the memory belongs to the caller, who may reuse it once the
    // draw returns. Two triangles of a triangle list at a stride of 20 give 6 * 20 = 120 bytes.
    call.vertices.assign(bytes, bytes + VerticesForPrimitives(primitiveType, primitiveCount) * vertexStreamZeroStride);
  }
  Append(std::move(call));
  return result;
}

HRESULT RecordingDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices,
                                                UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                                const void* vertexStreamZeroData, UINT vertexStreamZeroStride) {
  const HRESULT result =
      inner_->DrawIndexedPrimitiveUP(primitiveType, minVertexIndex, numVertices, primitiveCount, indexData,
                                     indexDataFormat, vertexStreamZeroData, vertexStreamZeroStride);
  RecordedCall call = MakeCall("DrawIndexedPrimitiveUP", result, primitiveType, minVertexIndex, numVertices,
                               primitiveCount, indexDataFormat, vertexStreamZeroStride);
  // Indices and vertices are copied together or not at all; a failed draw is still recorded, with
  // both left empty.
  if (SUCCEEDED(result) && indexData != nullptr && vertexStreamZeroData != nullptr) {
    const std::uint64_t indexCount = VerticesForPrimitives(primitiveType, primitiveCount);
    for (std::uint64_t i = 0; i < indexCount; ++i) {
      // Both index widths end up in the same list, so a test need not care which was used. Formats
      // other than D3DFMT_INDEX16 are read as 32-bit.
      call.indices.push_back(indexDataFormat == D3DFMT_INDEX16 ? static_cast<const std::uint16_t*>(indexData)[i]
                                                               : static_cast<const std::uint32_t*>(indexData)[i]);
    }
    // The copy starts at vertex minVertexIndex, while the indices keep their original values. To
    // find a vertex in the copy, subtract minVertexIndex first: with a minimum of 4 and a stride
    // of 20, index 6 lies at byte (6 - 4) * 20 = 40.
    const auto* bytes =
        static_cast<const std::uint8_t*>(vertexStreamZeroData) + std::size_t{minVertexIndex} * vertexStreamZeroStride;
    // Widened to size_t before multiplying, so on a 64-bit build the product is not cut to 32
    // bits.
    call.vertices.assign(bytes, bytes + std::size_t{numVertices} * vertexStreamZeroStride);
  }
  Append(std::move(call));
  return result;
}

}  // namespace TS50::video
