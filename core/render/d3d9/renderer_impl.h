// The renderer back end (the renderer front end, core/render/renderer.h, calls it): the only code that
// draws through the device. It keeps a pending render
// state (what the next draw needs) and an applied one (what the device holds) and sends only the
// differences, through caches that drop repeated values. It also owns the device side of frames
// (scene begin and end, screen capture), render-target switching, viewport, scissor and the 2D
// projection, rectangle fills, the hardware cursor, resource statistics and the device events.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/base/math/color.h"
#include "core/base/math/mat4.h"
#include "core/base/math/rect.h"
#include "core/base/string.h"
#include "core/render/d3d9/device_state_cache.h"
#include "core/render/render_state.h"
#include "core/render/vertex_array.h"
#include "sys/video/device.h"

namespace TS50 {

class TAsset;
class TRenderer;
class TTexture;

// The platform's device events.
enum TDeviceEvent : int {
  kDeviceResetComplete = 0,
  kDeviceReset = 1,
  kDeviceCreated = 2,
  kDeviceDestroyed = 3,
  kDeviceLost = 4,
};

class TRendererImpl {
 public:
  // owner is the front end the back end reaches back to (viewports, capture, frames of a fill).
  explicit TRendererImpl(TRenderer& owner);
  ~TRendererImpl();
  TRendererImpl(const TRendererImpl&) = delete;
  TRendererImpl& operator=(const TRendererImpl&) = delete;

  // The live back end, null while there is none.
  static TRendererImpl* GetInstance();

  // Pending state; the next draw applies it.
  // Light indexes run from 0 to kMaxLights - 1.
  static constexpr int kMaxLights = 1024;
  void SetShadeMode(int mode) { pending_.shadeMode = mode; }
  void SetBlendMode(int mode) { pending_.blendMode = mode; }
  void SetFilter(int filter) { pending_.filter = filter; }
  void SetAddressModes(int u, int v, int stage);
  void SetCullMode(int mode) { pending_.cullMode = mode; }
  void SetTexture(std::shared_ptr<TAsset> texture) { pending_.texture = std::move(texture); }
  void SetSecondaryTexture(std::shared_ptr<TAsset> texture) { pending_.secondaryTexture = std::move(texture); }
  void SetDepthWrite(bool on) { pending_.depthWrite = on ? 1 : 0; }
  void SetDepthTest(bool on) { pending_.depthTest = on ? 1 : 0; }
  void SetWriteColor(bool on) { pending_.writeColor = on ? 1 : 0; }
  void SetWriteAlpha(bool on) { pending_.writeAlpha = on ? 1 : 0; }
  void SetAlphaRef(uint8_t reference) { pending_.alphaRef = reference; }
  void SetAmbientColor(const TColor& colour) { pending_.ambient = colour; }
  void SetMaterial(const TMaterial& material) { pending_.material = material; }
  // Grows the pending lights with default lights up to index + 1 when needed.
  void SetLight(int index, const TLight& light);
  const std::shared_ptr<TAsset>& GetTexture() const { return pending_.texture; }
  const TRenderState& GetPendingState() const { return pending_; }

  // Scenes and render-target passes.
  bool BeginDraw();
  void EndDraw();
  bool BeginRenderTarget(const std::shared_ptr<TTexture>& texture);
  void EndRenderTarget();
  bool Begin2d();
  void End2d() {}
  bool Begin3d();
  void End3d() {}

  // Device transforms, set and read directly.
  void SetWorldTransform(const TMat4& matrix);
  void SetViewTransform(const TMat4& matrix);
  void SetProjectionTransform(const TMat4& matrix);
  TMat4 GetWorldTransform() const;
  TMat4 GetViewTransform() const;
  TMat4 GetProjectionTransform() const;
  // One unit per pixel of the viewport, y down, texel centres on pixel centres.
  void Set2dProjection(float zNear, float zFar);

  void SetViewport(int left, int top, int right, int bottom);
  TRect GetViewport() const { return viewport_; }
  // The device's viewport in target pixels (scaled and letterboxed): where pretransformed vertices
  // can draw. Empty without a device.
  TRect GetDeviceViewport() const;
  void SetTargetSize(int width, int height);
  void SetClipRect(const TRect& rect);
  void ClearZBuffer(float z);

  void DrawVertices(int primitiveType, const TVertexArray& vertices);
  void DrawIndexedVertices(int primitiveType, const TVertexArray& vertices, const uint16_t* indices, int indexCount);

  // Fills the rectangle: with a target, its pixels directly; otherwise the screen or the open
  // render target (coordinates in the target, the viewport's offset already added).
  void FillRect(int left, int top, int right, int bottom, const TColor& colour, const std::shared_ptr<TTexture>& target);

  void OnDeviceEvent(int event);
  // Forgets what the device holds: the next draw sends every state.
  void ResetDeviceState();
  // Forgets the values the state caches hold, so that every next set reaches the device.
  void ResetStateCaches() { cache_.Reset(); }

  void SetCursorTexture(const std::shared_ptr<TAsset>& asset, int hotSpotX, int hotSpotY);
  TPoint GetCursorPos() const;
  TPoint SetCursorPos(int x, int y);

  void EnableResourceStats(bool enable);
  void DumpResourceStats();

  void SetOption(const TString& key, const TString& value);
  TString GetInfo(const TString& key) const;

  bool IsDeviceOk() const { return !deviceLossSeen_; }
  int GetMaxPrimitiveCount() const;
  bool IsPow2TexturesOnly() const;
  bool IsSquareTexturesOnly() const;
  bool IsAdapterMirage3();
  bool IsAdapterRadeon9600XT();
  bool IsLoaderPaused() const { return loaderPaused_; }

 private:
  // Rounds half up, as the viewport scaling does.
  static int RoundToInt(float value) { return static_cast<int>(value + 0.5f); }
  // Releases a device object and clears the pointer.
  template <class T>
  static void ReleaseAndClear(T** object) {
    if (*object) (*object)->Release();
    *object = nullptr;
  }

  video::IDirect3DDevice9* Device() const;
  // False from the switch to a render target until the screen is restored.
  bool IsDrawingToScreen() const { return !renderTargetActive_; }
  // The cached answer of a test of the adapter description: 2 not tested, 0 it is one, 1 not.
  bool IsAdapter(const char* name, int* answer);

  void ApplyState();
  void ApplyTexture();
  bool ApplyShadeMode(int mode);
  void ApplyBlendMode(int mode);
  void ApplyAlphaTest(int reference);
  void ApplyFilter(int filter);
  bool ApplyCullMode(int mode);
  void ApplyAddressModes();
  void ApplyTextureStages();
  void ApplyDepth();
  void ApplyLights();
  // The vertex format (or wireframe first), after applying the state; the primitive count.
  int PrepareDraw(TVertexFormat format, int primitiveType, int count);
  // No shaders and the flexible vertex format of format.
  void SetVertexFormat(TVertexFormat format);
  // The toon-shading path, in place of a vertex format: its programs, constants, stages and textures.
  void ApplyToonShading();
  // Creates and sets both programs (the device keeps them) and sampler 0's filters.
  void LoadToonShaders(const video::DWORD* pixelProgram, const video::DWORD* vertexProgram);
  // The normalisation cube map of a completed reset.
  void BuildNormalizationCube();
  void SetWireframe(bool on);
  void AfterDraw();
  bool ApplyViewport();

  void CaptureScreen();
  void PauseLoader();
  void ResumeLoader();
  void ReleaseSavedTarget();
  void RestoreScreenTarget();

  TRenderer& owner_;
  int notMirage3_ = 2;
  int notRadeon9600XT_ = 2;
  // Read by the loader thread's texture creation; cleared at a reset after the loader has resumed.
  std::atomic<bool> deviceLossSeen_{false};
  TRenderState pending_;
  TRenderState applied_;
  TRect targetRect_;
  TRect savedTargetRect_;
  TRect viewport_;
  bool loaderPaused_ = false;
  int lastDeviceEvent_ = 0;
  video::IDirect3DSurface9* savedRenderTarget_ = nullptr;
  video::IDirect3DQuery9* statsQuery_ = nullptr;
  video::IDirect3DCubeTexture9* normalizationCube_ = nullptr;
  video::IDirect3DSurface9* savedDepthSurface_ = nullptr;
  bool depthSurfaceSwapped_ = false;
  bool renderTargetActive_ = false;
  TDeviceStateCache cache_;
};

}  // namespace TS50
