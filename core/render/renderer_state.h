// The renderer front end's state: frame statistics, the bound texture, the clip and viewport
// stacks, the block flags, the draw cache, the renderer mutex and the current effect chain.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/math/rect.h"
#include "core/base/mutex.h"
#include "core/render/render_state.h"

namespace TS50 {

class TAsset;
class TDrawCache;
class TEffect;
class TTexture;
class T2dEffect;

class TRendererState {
 public:
  static constexpr int kStatsFrames = 60;

  // Publishes itself as the process-wide state (texture code and the platform take the renderer
  // mutex through it).
  TRendererState();
  ~TRendererState();
  TRendererState(const TRendererState&) = delete;
  TRendererState& operator=(const TRendererState&) = delete;

  // The live state, null while there is no renderer.
  static TRendererState* GetInstance();

  // Binds the texture to draw with and returns what the back end should draw with: a proxy
  // stays itself (the back end binds its target's pixels), an animated texture becomes its
  // current frame (which must be a proxy), a CPU-only texture becomes none. A change of the
  // pixels bound flushes the draw cache.
  std::shared_ptr<TAsset> SetTexture(std::shared_ptr<TAsset> asset);

  // Frame statistics.
  std::array<uint32_t, kStatsFrames> frameTextureBytes{};  // bytes newly counted per frame (a ring)
  uint32_t frameIndex = 0;                                 // the slot the next frame writes
  float fps = 0.0f;
  float avgTextureBytes = 0.0f;
  uint32_t maxTextureBytes = 0;
  uint32_t lastFrameMs = 0;
  std::array<uint32_t, kStatsFrames> frameTimes{};  // platform times the frames ended
  uint32_t statsUpdateTime = 0;                     // when the averages were last taken
  bool overlayOn = false;

  std::shared_ptr<TAsset> requestedTexture;  // the resolved asset last bound
  std::shared_ptr<TTexture> boundTexture;    // whose pixels are bound
  std::shared_ptr<TTexture> captureTexture;  // the next end of frame copies the back buffer here

  std::vector<TRect> clipStack;
  std::vector<TRect> viewportStack;
  int logicalWidth = 0;
  int logicalHeight = 0;

  bool in2d = false;
  bool in3d = false;
  bool drawing = false;  // a frame or render-target block is open
  bool inRenderTarget = false;
  bool fpsLog = true;
  bool viewIs2dDefault = false;
  bool worldIs2dDefault = false;
  bool projectionIs2d = false;
  bool states2dSet = false;  // the back end's 2D device states are in place
  bool presentRequested = false;

  TRenderState sceneState;
  std::unique_ptr<TDrawCache> drawCache;
  TMutex mutex;  // held by the main thread inside frames and render-target passes
  std::shared_ptr<TEffect> currentEffect;
  std::shared_ptr<T2dEffect> effect2d;
};

}  // namespace TS50
