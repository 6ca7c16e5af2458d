// The abstract interfaces of the Direct3D-9-shaped device layer: the object, the device and its resources.
// Method names, argument order and results follow Direct3D 9, so code written from a description of
// Direct3D 9 calls reads the same here. Every object is reference counted (AddRef/Release); an object
// handed out through an out-pointer carries one reference for the caller.
#pragma once

#include "sys/video/d3d_results.h"
#include "sys/video/d3d_types.h"

namespace TS50::video {

// Declares the abstract interfaces that separate rendering code from the device that carries it
// out. Control starts at IDirect3D9, whose queries describe an adapter and whose CreateDevice
// hands out a device. The device creates textures, surfaces, shaders, declarations and queries,
// takes many of them back as bound state, and draws from memory the caller passes. Most calls
// report failure through an HRESULT and deliver objects through out-pointers. The device is
// declared ahead because the resource interfaces name it in GetDevice.
class IDirect3DDevice9;

// There is no QueryInterface here, so the virtual tables do not line up with the system's COM
// interfaces: callers must be compiled against these declarations.
class IUnknown {
 public:
  virtual ULONG AddRef() = 0;
  // Returns the count left, as in COM. Where RefCountedObject does the counting, that is the
  // caller's count alone, so 0 can come back while a binding still keeps the object alive.
  virtual ULONG Release() = 0;

 protected:
  // Protected, so delete on an IUnknown pointer does not compile and holders go through Release
  // instead.
  virtual ~IUnknown() = default;
};

class IDirect3DResource9 : public IUnknown {
 public:
  // The device comes back with a reference of its own, so each successful call needs a matching
  // Release or the device is kept alive.
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  // Returns the previous priority, as in Direct3D 9, so a caller can restore it later.
  virtual DWORD SetPriority(DWORD priority) = 0;
  virtual DWORD GetPriority() = 0;
  virtual void PreLoad() = 0;
  virtual D3DRESOURCETYPE GetType() = 0;
};

class IDirect3DSurface9 : public IDirect3DResource9 {
 public:
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // A null rect locks the whole surface. Right and bottom are exclusive, so {0, 0, 4, 4} covers 16
  // pixels. Step from row to row by the returned Pitch, which may be larger than the width times
  // the pixel size, and pair each successful lock with UnlockRect.
  virtual HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
 public:
  // Level 0 is the most detailed. As in Direct3D 9, the result is the previous setting, and the
  // setting matters for managed textures.
  virtual DWORD SetLOD(DWORD lod) = 0;
  virtual DWORD GetLOD() = 0;
  virtual DWORD GetLevelCount() = 0;
  virtual HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) = 0;
  virtual D3DTEXTUREFILTERTYPE GetAutoGenFilterType() = 0;
  virtual void GenerateMipSubLevels() = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
 public:
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  // The surface is a counted object handed to the caller: release it separately from the texture.
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
  // A null rectangle marks the whole texture as changed.
  virtual HRESULT AddDirtyRect(const RECT* dirtyRect) = 0;
};

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
 public:
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) = 0;
  // Each face has its own chain of levels, so UnlockRect must name the same face and level as the
  // lock it ends.
  virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                           DWORD flags) = 0;
  virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
  virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* dirtyRect) = 0;
};

class IDirect3DQuery9 : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual D3DQUERYTYPE GetType() = 0;
  // The number of bytes the buffer passed to GetData has to hold, which depends on the query type.
  virtual DWORD GetDataSize() = 0;
  virtual HRESULT Issue(DWORD issueFlags) = 0;
  // S_FALSE means the answer is not ready yet. It is a success code, so a polling loop must
  // compare with S_FALSE or D3D_OK; a sign test would read data that has not been written.
  virtual HRESULT GetData(void* data, DWORD size, DWORD getDataFlags) = 0;
};

class IDirect3DVertexShader9 : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  // Copies the program's tokens to data (when not null) and stores their size in bytes in size.
  virtual HRESULT GetFunction(void* data, UINT* size) = 0;
};

class IDirect3DPixelShader9 : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  // The size is in bytes, whereas GetDeclaration counts elements. Call once with null data to
  // learn it, then again with a buffer; a built-in program's four tokens take 16 bytes.
  virtual HRESULT GetFunction(void* data, UINT* size) = 0;
};

class IDirect3DVertexDeclaration9 : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  // Copies the elements, D3DDECL_END included, and stores their count in count.
  virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) = 0;
};

class IDirect3D9 : public IUnknown {
 public:
  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
  virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
  // Modes are numbered from 0 up to one less than GetAdapterModeCount gives for the same adapter
  // and format.
  virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) = 0;
  virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                  D3DFORMAT backBufferFormat, BOOL windowed) = 0;
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
  // On success qualityLevels receives a count, so usable quality values run from 0 to that count
  // minus 1. It may be null when the count is not wanted.
  virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                             BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                             DWORD* qualityLevels) = 0;
  // Answers for a pair of formats: a depth format and a target format that are each supported may
  // still not work together.
  virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) = 0;
  // The parameters are not const because Direct3D 9 writes back what it settled on, such as a
  // back-buffer size left at 0 for a windowed device.
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDevice) = 0;
};

class IDirect3DDevice9 : public IUnknown {
 public:
  // Device life: D3D_OK, or D3DERR_DEVICENOTRESET once the device is lost (it then waits for Reset).
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT GetDirect3D(IDirect3D9** direct3d) = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
  // Besides releasing default-pool resources first, the caller must set its render, texture and
  // sampler states again afterwards, since a Direct3D 9 Reset returns them to their defaults.
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) = 0;
  virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                          const void* dirtyRegion) = 0;
  // The surface carries a reference. Release it before Reset, which in Direct3D 9 fails while a
  // back buffer is still held.
  virtual HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                IDirect3DSurface9** backBufferSurface) = 0;
  virtual HRESULT SetDialogBoxMode(BOOL enableDialogs) = 0;

  // Cursor.
  virtual HRESULT SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) = 0;
  virtual void SetCursorPosition(int x, int y, DWORD flags) = 0;
  // Returns whether the cursor was shown before the call, not an error code.
  virtual BOOL ShowCursor(BOOL show) = 0;

  // Resources.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, HANDLE* sharedHandle) = 0;
  // In this call and CreateTexture, levels 0 asks for the full chain down to 1 by 1: an edge of
  // 256 gives 9 levels (256, 128, and so on to 1).
  virtual HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle) = 0;
  virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                     DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                                     HANDLE* sharedHandle) = 0;
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                            DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                            HANDLE* sharedHandle) = 0;
  virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** surface, HANDLE* sharedHandle) = 0;
  // Direct3D 9 wants a system-memory destination of the same size and format as the target,
  // without multisampling. It copies and does not scale; StretchRect does the scaling.
  virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) = 0;
  virtual HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface,
                              const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
  // A null query pointer only asks whether the type is supported, and creates nothing.
  virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;

  // Targets.
  virtual HRESULT SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) = 0;
  virtual HRESULT GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) = 0;
  // Null takes the depth buffer away, after which GetDepthStencilSurface reports D3DERR_NOTFOUND
  // as in Direct3D 9.
  virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* newZStencil) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) = 0;

  // Frames.
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // A count of 0 with null rects clears the whole viewport, not the whole target, so a smaller
  // viewport leaves the rest untouched.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;

  // Fixed-function state.
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  // Call it after SetRenderTarget, because in Direct3D 9 changing target 0 resets the viewport to
  // cover the new target.
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
  virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
  // Float-valued states travel as their bit pattern, not converted: 1.0f is passed as 0x3F800000.
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  // Null unbinds the stage. A bound texture survives the caller's last Release until it is
  // unbound.
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
  // Has an effect on drawing only while the scissor test render state is on.
  virtual HRESULT SetScissorRect(const RECT* rect) = 0;
  virtual HRESULT GetScissorRect(RECT* rect) = 0;

  // Vertex input and programmable stages.
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT GetFVF(DWORD* fvf) = 0;
  virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** declaration) = 0;
  // This and SetFVF set the same thing, the vertex layout, so the later call wins.
  virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
  virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) = 0;
  // No length is passed: the stream's end token marks where it stops, so the caller must supply a
  // terminated one.
  virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
  // Null goes back to fixed-function vertex processing.
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;
  // Counts registers of four floats each: start 4 and count 3 reads 12 floats into c4 to c6.
  virtual HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) = 0;
  virtual HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) = 0;
  virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  virtual HRESULT GetPixelShader(IDirect3DPixelShader9** shader) = 0;
  virtual HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) = 0;
  virtual HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) = 0;

  // Drawing from caller memory.
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
                                  UINT vertexStreamZeroStride) = 0;
  // Indices count from the start of the vertex data, not from minVertexIndex, which with
  // numVertices only states the range used. Two triangles of a list read 6 indices, 12 bytes with
  // D3DFMT_INDEX16.
  virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices,
                                         UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                         const void* vertexStreamZeroData, UINT vertexStreamZeroStride) = 0;
};

}  // namespace TS50::video
