// The software device: a Direct3D-9-shaped device that draws into 32-bit memory. Every call takes the
// device's recursive lock, so the loader thread may create and fill textures while the main thread draws.
//
// Besides the device interface it offers what tests and the window layer need: a hook that loses the
// device, the presented frames, the cursor, and a switch for the specialised 2D path.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "sys/video/device.h"
#include "sys/video/software/adapter_config.h"
#include "sys/video/software/device_core.h"
#include "sys/video/software/device_state.h"
#include "sys/video/software/program_objects.h"
#include "sys/video/software/raster/banded_rasteriser.h"
#include "sys/video/software/raster/raster_setup.h"
#include "sys/video/software/raster/rasteriser.h"
#include "sys/video/software/software_surface.h"
#include "sys/video/software/software_texture.h"

namespace TS50::video {

struct VertexLayout;

class SoftwareDevice final : public IDirect3DDevice9, public RefCountedObject {
 public:
  // Validates the presentation parameters (filling in the defaults they leave open) and makes a device.
  static HRESULT Create(IDirect3D9* direct3d, const SoftwareAdapterConfig& config, D3DPRESENT_PARAMETERS* parameters,
                        SoftwareDevice** device);

  // A presented back buffer: 32-bit pixels, pitch counted in pixels.
  struct PresentedFrame {
    const std::uint32_t* pixels;
    UINT width;
    UINT height;
    UINT pitch;
  };
  using PresentHandler = std::function<void(const PresentedFrame&)>;
  // Memory a frame is scaled into: 32-bit pixels in the back buffer's layout, pitch counted in pixels;
  // only rows [firstRow, lastRow) are written.
  struct FrameTarget {
    std::uint32_t* pixels;
    UINT width;
    UINT height;
    UINT pitch;
    UINT firstRow;
    UINT lastRow;
  };

  struct CursorState {
    bool visible = false;
    int x = 0;
    int y = 0;
    UINT hotSpotX = 0;
    UINT hotSpotY = 0;
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint32_t> pixels;  // A8R8G8B8, width x height, no padding
  };

  // Test hook: from now on scene begins and Present report D3DERR_DEVICELOST and TestCooperativeLevel
  // reports D3DERR_DEVICENOTRESET, until Reset succeeds.
  void LoseDevice();
  bool IsLost();
  // Draws everything through the general path when off (tests compare both paths).
  void SetFastPathsEnabled(bool enabled);
  // Threads that rasterise draws: 1 when the calling thread draws them itself.
  int GetRasterThreads();
  // How triangles have been drawn since the device was made: tests and benchmarks confirm the 2D path ran.
  RasterStatistics GetRasterStatistics();
  void SetPresentHandler(PresentHandler handler);
  // Fills target's rows with frame scaled to its size, bilinearly and opaque, through the device's own
  // textured path on its drawing threads; returns once they are written. A window shown without a
  // renderer of its own scales its frames with it.
  void ScaleFrame(const PresentedFrame& frame, const FrameTarget& target);
  UINT GetPresentCount();
  CursorState GetCursorState();
  bool IsDialogBoxMode();

  // IUnknown
  ULONG AddRef() override { return AddExternal(); }
  ULONG Release() override { return ReleaseExternal(); }

  // IDirect3DDevice9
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
  HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
  HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override;
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
  HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
                          UINT vertexStreamZeroStride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices,
                                 UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                 const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override;

 private:
  SoftwareDevice(IDirect3D9* direct3d, const SoftwareAdapterConfig& config, const D3DPRESENT_PARAMETERS& parameters);
  ~SoftwareDevice() override;

  // Builds the swap chain, depth buffer and state for the presentation parameters.
  void BuildSwapChain(const D3DPRESENT_PARAMETERS& parameters);
  void UnbindEverything();
  void BindRenderTarget(SoftwareSurface* surface);
  void BindDepthStencil(SoftwareSurface* surface);

  // Whether a format may be created for a usage.
  bool IsCreatable(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const;
  bool IsTextureSizeAllowed(UINT width, UINT height, D3DPOOL pool) const;
  // Checks a texture's size, usage, pool and format, resolving 0 levels to the full chain.
  bool IsTextureCreatable(D3DRESOURCETYPE type, UINT width, UINT height, UINT* levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool) const;
  // A render target or depth buffer (usage says which): default pool, no multisampling.
  HRESULT CreateTargetSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD usage,
                              bool lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle);

  DrawSetup BuildDrawSetup();
  // A sampler's state and texture; forProgram gathers cube faces, a fixed-function stage mip levels.
  SamplerSetup BuildSamplerSetup(DWORD stage, bool forProgram);
  // Transforms (lights, clips) the vertices of one draw call and draws them.
  void DrawVertices(const std::uint8_t* data, UINT stride, UINT vertexCount, const VertexLayout& layout,
                    D3DPRIMITIVETYPE type, UINT primitiveCount, const std::uint32_t* indices);
  // Draws the transformed vertices in vertexScratch_ (with varyingScratch_ in draws with programs): on the
  // drawing threads when there are several.
  void Draw(const DrawSetup& setup, D3DPRIMITIVETYPE type, UINT primitiveCount, const std::uint32_t* indices);
  // Whether the drawing threads take this draw (else the calling thread draws it, after theirs).
  bool DrawsOnBands(const DrawSetup& setup) const;
  // Vertex layout of the current FVF or declaration; false when drawing cannot proceed.
  bool CurrentLayout(VertexLayout* layout);
  bool ProgramsBound() const { return vertexShader_ != nullptr || pixelShader_ != nullptr; }

  IDirect3D9* direct3d_;
  SoftwareAdapterConfig config_;
  D3DCAPS9 caps_;
  D3DPRESENT_PARAMETERS parameters_{};
  std::unique_ptr<Image> backBufferImage_;
  std::unique_ptr<Image> autoDepthImage_;
  std::unique_ptr<SoftwareSurface> backBuffer_;
  std::unique_ptr<SoftwareSurface> autoDepth_;
  SoftwareSurface* renderTarget_ = nullptr;
  SoftwareSurface* depthStencil_ = nullptr;
  std::array<IDirect3DBaseTexture9*, kSamplerCount> textures_{};
  SoftwareVertexDeclaration* declaration_ = nullptr;
  SoftwareVertexShader* vertexShader_ = nullptr;
  SoftwarePixelShader* pixelShader_ = nullptr;
  DeviceState state_;
  bool inScene_ = false;
  bool lost_ = false;
  bool fastPaths_ = true;
  bool dialogBoxMode_ = false;
  CursorState cursor_;
  PresentHandler presentHandler_;
  UINT presentCount_ = 0;
  RasterStatistics statistics_;
  std::unique_ptr<BandedRasteriser> bands_;  // with several drawing threads
  std::vector<ScreenVertex> vertexScratch_;
  std::vector<Varyings> varyingScratch_;
  std::vector<std::uint32_t> indexScratch_;
};

}  // namespace TS50::video
