// The renderer: the one way the rest of the system draws. It owns the frame protocol (frames,
// render-target passes, and the 2D and 3D blocks inside them), the clip and viewport stacks, the
// matrices with their 2D defaults, the current effect chain, the draw calls, rectangle fills and
// the frame statistics. Everything that touches the device is delegated to the back end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/math/color.h"
#include "core/base/math/mat4.h"
#include "core/base/math/rect.h"
#include "core/base/string.h"
#include "core/render/render_state.h"
#include "core/render/vertex_array.h"

namespace TS50 {

class TEffect;
class TRendererImpl;
class TRendererState;
class TTexture;
class T2dEffect;

class TRenderer {
 public:
  // The SDK version shown by the statistics overlay.
  static constexpr int kVersion[4] = {5, 0, 9, 3};

  // The renderer, made on first use.
  static TRenderer* GetInstance();
  // The renderer when it exists; never makes one.
  static TRenderer* FindInstance();
  static void DestroyInstance();

  TRenderer(const TRenderer&) = delete;
  TRenderer& operator=(const TRenderer&) = delete;

  // A frame: takes the renderer mutex and begins the scene; false (mutex not held) without a
  // device, after a device loss, or inside an open block.
  bool BeginDraw();
  // Ends the frame and releases the mutex; present tells the platform whether to show it
  // (TakePresentRequest). False when no frame was open.
  bool EndDraw(bool present = true);
  // True once after a frame ended with present; the platform presents the back buffer then.
  bool TakePresentRequest();

  // A pass into a render-target texture; not opened while a frame is open.
  bool BeginRenderTarget(std::shared_ptr<TTexture> texture);
  void EndRenderTarget();

  bool Begin2d();
  void End2d();
  bool Begin3d();
  void End3d();

  bool IsIn2d() const;
  bool IsIn3d() const;
  bool IsInDrawBlock() const;
  bool IsDrawingToScreen() const;

  void SetWorldMatrix(const TMat4& matrix);
  void SetViewMatrix(const TMat4& matrix);
  void SetProjectionMatrix(const TMat4& matrix);
  void Set2dProjection(float zNear, float zFar);
  void CopyWorldMatrix(TMat4* matrix) const;
  void CopyViewMatrix(TMat4* matrix) const;
  void CopyProjectionMatrix(TMat4* matrix) const;
  TMat4 GetWorldMatrix() const;
  TMat4 GetViewMatrix() const;
  TMat4 GetProjectionMatrix() const;

  // The scene's ambient colour and lights, which lit 3D passes read at every draw: the ambient colour
  // unless a pass brings its own, the lights after a pass's own ones. Batched drawing is flushed first,
  // so earlier draws keep the values they were made with.
  void SetAmbientColor(const TColor& colour);
  TColor GetAmbientColor() const;
  void SetSceneLights(std::vector<TLight> lights);
  const std::vector<TLight>& GetSceneLights() const;

  // Ignored inside 2D, whose effect is the renderer's own.
  void SetEffect(std::shared_ptr<TEffect> effect);
  std::shared_ptr<T2dEffect> Get2dEffect() const;

  void DrawVertices(int primitiveType, const TVertexArray& vertices);
  void DrawIndexedVertices(int primitiveType, const TVertexArray& vertices, const uint16_t* indices, int indexCount);

  // Fills rect (relative to the viewport on the screen) with colour, writing colour and alpha as
  // given; into target's pixels when a target is given.
  void FillRect(const TRect& rect, const TColor& colour, std::shared_ptr<TTexture> target = nullptr);

  void PushClipRect(const TRect& rect);
  void PopClipRect();
  TRect GetClipRect() const;

  void SetViewport(const TRect& rect);
  void PushViewport(const TRect& rect);
  void PopViewport();
  TRect GetViewport() const;
  // The pixels of the screen or open render target that screen-space vertices can reach (the
  // viewport as the device holds it, scaled and letterboxed); empty without a device.
  TRect GetDrawableRect() const;

  void ClearZBuffer(float z);

  // Accepted only for a surface texture of the root window's size; empty clears it.
  void SetCaptureTexture(std::shared_ptr<TTexture> texture);
  std::shared_ptr<TTexture> GetCaptureTexture() const;

  void SetOption(const TString& key, const TString& value);
  TString GetInfo(const TString& key) const;

  // Flips the statistics overlay; the previous value.
  bool ToggleDebugInfo();
  // The overlay's text for the current statistics (rich-text markup).
  TString BuildOverlayText() const;
  // Draws the overlay's text at (0, 0) of the screen. The text layer installs it: a text graphic
  // of layout size 512 x 512, flags 0, the default font at size 16 in white, drawn with maximum
  // height 512, scale 1 and alpha 1.
  using TOverlayTextDrawer = std::function<void(const TString& text)>;
  void SetOverlayTextDrawer(TOverlayTextDrawer drawer);

  TRendererState& GetState() { return *state_; }
  TRendererImpl& GetBackEnd() { return *backEnd_; }

 private:
  TRenderer();
  ~TRenderer();

  void Flush();
  void DrawThroughEffects(int primitiveType, const TVertexArray& vertices, const uint16_t* indices, int indexCount);
  // A fill of the screen or the open render target, in viewport coordinates.
  void FillCurrentTarget(const TRect& rect, const TColor& colour);
  void UpdateFrameStatistics();
  void DrawOverlay();

  std::unique_ptr<TRendererState> state_;
  std::unique_ptr<TRendererImpl> backEnd_;
  TOverlayTextDrawer overlayTextDrawer_;
};

// Keeps a 2D block open for a scope: ends it at the end of the scope when it began.
class TBegin2dGuard {
 public:
  TBegin2dGuard();
  ~TBegin2dGuard();
  TBegin2dGuard(const TBegin2dGuard&) = delete;
  TBegin2dGuard& operator=(const TBegin2dGuard&) = delete;

  bool IsOpen() const { return open_; }

 private:
  bool open_;
};

}  // namespace TS50
