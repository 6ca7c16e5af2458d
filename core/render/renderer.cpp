// The renderer singleton and its block protocol: frames, render-target passes, 2D and 3D blocks.
#include "core/render/renderer.h"

#include "core/base/loader_thread.h"
#include "core/base/log.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/draw_cache.h"
#include "core/render/effect_2d.h"
#include "core/render/renderer_state.h"
#include "core/render/texture_tracker.h"

namespace TS50 {

namespace {

TRenderer* gRenderer = nullptr;

// Whether a 2D or 3D block may begin: inside a frame or pass, and in neither block yet. Logs why not.
bool MayBeginBlock(const TRendererState& state, bool inDrawBlock, const char* call) {
  // The two kinds of block exclude each other as well as themselves, so a 2D block has to end
  // before a 3D one begins.
  if (state.in2d || state.in3d) {
    DebugLog(TString::Printf("%s called when already in %s state", call, state.in2d ? "Begin2d" : "Begin3d"));
    return false;
  }
  if (!inDrawBlock) {
    DebugLog(TString::Printf("ERROR: Calling %s outside of a BeginDraw or BeginRenderTarget block!", call));
    return false;
  }
  return true;
}

}  // namespace

TRenderer* TRenderer::GetInstance() {
  if (!gRenderer) gRenderer = new TRenderer();
  return gRenderer;
}

TRenderer* TRenderer::FindInstance() { return gRenderer; }

void TRenderer::DestroyInstance() {
  delete gRenderer;
  gRenderer = nullptr;
}

// The draw cache keeps working through the back end, so the back end is made before it. gRenderer
// is set only after this constructor returns: code run from here must not call GetInstance, which
// would start making a second renderer.
TRenderer::TRenderer() : state_(std::make_unique<TRendererState>()) {
  backEnd_ = std::make_unique<TRendererImpl>(*this);
  state_->drawCache = std::make_unique<TDrawCache>(*backEnd_);
  state_->effect2d = T2dEffect::Create();
  // The loader skips device work on a null device and lets go of the renderer mutex while a
  // waiting load polls.
  TLoader::SetNullDeviceQuery([] {
    // FindInstance, not GetInstance, so that a query from the loader never makes a renderer;
    // having none counts as a null device.
    TRenderer* renderer = FindInstance();
    return !renderer || renderer->GetInfo("gfxnull") == "1";
  });
  TLoader::SetDeviceLockQuery([]() -> TMutex* {
    TRendererState* state = TRendererState::GetInstance();
    return state ? &state->mutex : nullptr;
  });
}

TRenderer::~TRenderer() {
  // The queries reach into the renderer and its state, so they are taken away before either is
  // released.
  TLoader::SetNullDeviceQuery(nullptr);
  TLoader::SetDeviceLockQuery(nullptr);
  TTextureTracker::GetInstance().Flush();
  backEnd_.reset();
  state_.reset();
}

void TRenderer::Flush() { state_->drawCache->Flush(); }

bool TRenderer::BeginDraw() {
  // A frame inside an open block would begin a second scene and take the mutex twice.
  if (IsInDrawBlock()) {
    DebugLog("BeginDraw called inside a BeginDraw or BeginRenderTarget block");
    return false;
  }
  TTextureTracker::GetInstance().BeginFrame();
  state_->mutex.Lock();
  state_->drawing = backEnd_->BeginDraw();
  // On success the mutex stays held until EndDraw; a failed begin gives it back here, so the
  // caller must not pair it with EndDraw.
  if (!state_->drawing) state_->mutex.Unlock();
  return state_->drawing;
}

bool TRenderer::EndDraw(bool present) {
  // Only an open frame holds the mutex this releases.
  if (!state_->drawing || state_->inRenderTarget) {
    DebugLog("EndDraw called when not in a BeginDraw block");
    return false;
  }
  // Batched vertices must reach the device while the scene is still open. The overlay comes after
  // the statistics, so it shows this frame's figures, and before the back end ends the scene.
  Flush();
  UpdateFrameStatistics();
  if (state_->overlayOn) DrawOverlay();
  backEnd_->EndDraw();
  state_->drawing = false;
  state_->presentRequested = present;
  state_->mutex.Unlock();
  return true;
}

bool TRenderer::TakePresentRequest() {
  const bool requested = state_->presentRequested;
  state_->presentRequested = false;
  return requested;
}

bool TRenderer::BeginRenderTarget(std::shared_ptr<TTexture> texture) {
  Flush();
  if (state_->drawing || state_->inRenderTarget) return false;
  state_->mutex.Lock();
  state_->inRenderTarget = backEnd_->BeginRenderTarget(texture);
  state_->drawing = state_->inRenderTarget;
  if (!state_->inRenderTarget) state_->mutex.Unlock();
  ClearZBuffer(1.0f);
  return state_->inRenderTarget;
}

void TRenderer::EndRenderTarget() {
  if (!state_->inRenderTarget) {
    DebugLog("EndRenderTarget called when not in a BeginRenderTarget block");
    return;
  }
  // What is still batched belongs to this pass, so it is drawn before the back end leaves the
  // target.
  Flush();
  backEnd_->EndRenderTarget();
  state_->inRenderTarget = false;
  state_->drawing = false;
  state_->mutex.Unlock();
}

bool TRenderer::IsIn2d() const { return state_->in2d; }
bool TRenderer::IsIn3d() const { return state_->in3d; }
bool TRenderer::IsInDrawBlock() const { return state_->drawing || state_->inRenderTarget; }
// Also true when no block is open at all: it only rules out a render-target pass.
bool TRenderer::IsDrawingToScreen() const { return !state_->inRenderTarget; }

bool TRenderer::Begin2d() {
  if (!MayBeginBlock(*state_, IsInDrawBlock(), "Begin2d")) return false;
  // This must come before in2d is set below, because SetEffect ignores calls made inside a 2D
  // block. The settings that follow undo whatever an earlier block left on the shared 2D effect.
  SetEffect(state_->effect2d);
  T2dEffect& effect = *state_->effect2d;
  effect.SetWriteColor(true);
  effect.SetWriteAlpha(true);
  effect.SetAddressModes(kAddressClamp, kAddressClamp);
  effect.SetBlendMode(kBlendNormal);
  effect.SetFilter(kFilterLinear);
  effect.SetDepthTest(false);
  effect.SetDepthWrite(false);
  effect.SetCullMode(kCullNone);

  if (!state_->viewIs2dDefault) {
    SetViewMatrix(TMat4());
    state_->viewIs2dDefault = true;
  }
  if (!state_->worldIs2dDefault) {
    SetWorldMatrix(TMat4());
    state_->worldIs2dDefault = true;
  }
  // End2d leaves this flag up, so a second 2D block in a row skips the back end's Begin2d; Begin3d
  // lowers it. When the back end refuses, both flags stay false and the next Begin2d tries again.
  if (!state_->states2dSet) state_->states2dSet = backEnd_->Begin2d();
  state_->in2d = state_->states2dSet;
  if (!state_->projectionIs2d) {
    Set2dProjection(0.0f, 1.0f);
    state_->projectionIs2d = true;
  }
  return state_->in2d;
}

void TRenderer::End2d() {
  if (!state_->in2d) {
    DebugLog("End2d called when not in Begin2d state");
    return;
  }
  // This only logs, and the block is still closed: an in2d left set would make MayBeginBlock
  // refuse later blocks.
  if (!IsInDrawBlock()) DebugLog("ERROR: Calling End2d after EndDraw or EndRenderTarget!");
  backEnd_->End2d();
  if (!state_->viewIs2dDefault) SetViewMatrix(TMat4());
  if (!state_->worldIs2dDefault) SetWorldMatrix(TMat4());
  state_->in2d = false;
}

bool TRenderer::Begin3d() {
  if (!MayBeginBlock(*state_, IsInDrawBlock(), "Begin3d")) return false;
  // The 3D block replaces the 2D device states, so the next Begin2d has to ask the back end for
  // them again.
  state_->states2dSet = false;
  // All three matrices start as identity, so a camera set before Begin3d is lost; callers set
  // theirs after it.
  SetViewMatrix(TMat4());
  SetWorldMatrix(TMat4());
  SetProjectionMatrix(TMat4());
  state_->in3d = backEnd_->Begin3d();
  return state_->in3d;
}

void TRenderer::End3d() {
  if (!state_->in3d) {
    DebugLog("End3d called when not in Begin3d state");
    return;
  }
  if (!IsInDrawBlock()) DebugLog("Calling End3d after EndDraw or EndRenderTarget!");
  backEnd_->End3d();
  SetWorldMatrix(TMat4());
  SetViewMatrix(TMat4());
  state_->in3d = false;
}

TBegin2dGuard::TBegin2dGuard() : open_(TRenderer::GetInstance()->Begin2d()) {}

TBegin2dGuard::~TBegin2dGuard() {
  // When a block was already open, Begin2d refused and open_ is false, so a nested guard leaves
  // the outer block to its owner.
  if (open_) TRenderer::GetInstance()->End2d();
  open_ = false;
}

}  // namespace TS50
