// A device that writes down every call made to it, with its arguments and result, and passes the call on
// to another device. Tests of state caching and batching read the log.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sys/video/device.h"

namespace TS50::video {

// Gives tests a device they can question afterwards: the code under test talks to a
// RecordingDevice standing in front of a working device, and calls become RecordedCall entries in
// one shared list. Log takes the HRESULT of a call together with its arguments, so the inner
// device has already answered when the record is built. Calls and CallsNamed return copies, which
// later calls do not change, and ClearCalls lets a test drop its setup calls before the part it
// measures.
struct RecordedCall {
  std::string name;                // the method, e.g. "SetRenderState"
  // 64 bits wide, so a DWORD such as 0xFFFFFFFF and a pointer both fit. Compare a float by its
  // bits: 1.0f appears as 1065353216 (0x3F800000), not as 1.
  std::vector<std::int64_t> args;  // numbers in argument order; floats as their bits, objects by address
  std::string text;                // e.g. "SetRenderState(27, 1)"
  HRESULT result = D3D_OK;
  // Held as a copy, because the UP draw calls read memory that the caller may reuse as soon as
  // they return.
  std::vector<std::uint8_t> vertices;  // draw calls: the vertex bytes the call read
  std::vector<std::uint32_t> indices;  // indexed draw calls: the indices
};

// The destructor is private, so the object has to be created with new and ended through Release; a
// local variable or a delete in a test does not compile.
class RecordingDevice final : public IDirect3DDevice9 {
 public:
  // Takes a reference on inner, which does the work; objects it creates are handed out unchanged.
  explicit RecordingDevice(IDirect3DDevice9* inner);

  std::vector<RecordedCall> Calls() const;
  std::vector<RecordedCall> CallsNamed(std::string_view name) const;
  std::size_t CountCalls(std::string_view name) const;
  // The text of every call, one per line.
  std::string Transcript() const;
  void ClearCalls();
  // Adds no reference, so the pointer is good only while something keeps the inner device alive.
  // Calls made through it bypass this class and leave no entry in the log.
  IDirect3DDevice9* Inner() const { return inner_; }

  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT TestCooperativeLevel() override;
  HRESULT GetDirect3D(IDirect3D9** direct3d) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                  const void* dirtyRegion) override;
  HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9** backBufferSurface) override;
  HRESULT SetDialogBoxMode(BOOL enableDialogs) override;
  HRESULT SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) override;
  void SetCursorPosition(int x, int y, DWORD flags) override;
  // The BOOL is the cursor's earlier visibility, not a success code, so FALSE does not mean
  // failure.
  BOOL ShowCursor(BOOL show) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
  HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                             DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                             HANDLE* sharedHandle) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                    DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                    HANDLE* sharedHandle) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override;
  HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface,
                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;
  HRESULT SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) override;
  HRESULT GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* newZStencil) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  // The log holds textures as plain addresses, without a reference. Once a texture is destroyed, a
  // new one may get the same address, so keep textures alive while comparing entries.
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetScissorRect(const RECT* rect) override;
  HRESULT GetScissorRect(RECT* rect) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
  // The count is in vectors of four floats: startRegister 5 with vector4fCount 3 covers registers
  // 5 to 7 and reads 12 floats from data.
  HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
  HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override;
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
  HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override;
  // The number of vertices follows from the primitive type and count. Two triangles take 6
  // vertices as a list but 4 as a strip, so with a stride of 20 the call reads 120 or 80 bytes.
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
                          UINT vertexStreamZeroStride) override;
  // minVertexIndex and numVertices give the range of vertices used, not the number of indices: a
  // list of two triangles has 6 indices even when they share 4 vertices.
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices,
                                 UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                 const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override;

 private:
  ~RecordingDevice() override;

  template <class... Args>
  HRESULT Log(const char* name, HRESULT result, const Args&... args);
  void Append(RecordedCall call);

  // A raw pointer that holds a counted reference, so nothing gives the reference back
  // automatically.
  IDirect3DDevice9* inner_;
  // Mutable so that const readers such as Calls can lock it.
  mutable std::mutex mutex_;
  std::vector<RecordedCall> calls_;
  // Starts at 1: whoever creates the object owns the first reference and must match it with a
  // Release.
  ULONG references_ = 1;
};

}  // namespace TS50::video
