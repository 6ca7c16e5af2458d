// Frame statistics, the statistics overlay, options and information.
#include <limits>

#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/draw_cache.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"
#include "core/render/renderer_state.h"
#include "core/render/texture_tracker.h"

namespace TS50 {

namespace {

constexpr int kMsPerStatsUpdate = 1000;

}  // namespace

// Each call fills one slot of a ring of kStatsFrames entries; the averages are worked out only
// when the index wraps to 0, so they cover one complete pass.
void TRenderer::UpdateFrameStatistics() {
  TRendererState& s = *state_;
  const uint32_t now = static_cast<uint32_t>(TRenderHost::Get().GetTimer());
  const uint32_t i = s.frameIndex;
  // Adding kStatsFrames - 1 before the modulo reaches the previous slot without going below 0 when
  // i is 0. The unsigned subtraction survives a wrap of the timer: 5 - 0xFFFFFFFB gives 10 ms.
  s.lastFrameMs = now - s.frameTimes[(i + TRendererState::kStatsFrames - 1) % TRendererState::kStatsFrames];
  s.frameTimes[i] = now;
  s.frameTextureBytes[i] = TTextureTracker::GetInstance().GetFrameBytes();
  s.frameIndex = (i + 1) % TRendererState::kStatsFrames;
  if (s.frameIndex != 0) return;

  // Slot 0 holds the time of the first frame of this pass. A span of 1000 ms gives 60.0, one of
  // 2000 ms gives 30.0.
  s.fps = 60000.0f / static_cast<float>(now - s.frameTimes[0]);
  // The frame rate is renewed on every pass, but the texture figures and the log line wait until
  // more than 1000 ms have gone by since the last update.
  if (now - s.statsUpdateTime <= kMsPerStatsUpdate) return;
  // 64 bits wide, so that adding up 32-bit byte counts does not overflow.
  uint64_t sum = 0;
  uint32_t largest = 0;
  for (uint32_t bytes : s.frameTextureBytes) {
    sum += bytes;
    largest = std::max(largest, bytes);
  }
  s.avgTextureBytes = static_cast<float>(sum) / TRendererState::kStatsFrames;
  s.maxTextureBytes = largest;
  if (s.fpsLog) {
    DebugLogToFileOnly(TString::Format("fps: %5.2f | avg thrash: %9.1fkB  max thrash: %dkB @ virtual VRAM capacity %dMb", s.fps,
                             s.avgTextureBytes / 1024.0f, s.maxTextureBytes / 1024, TTextureTracker::ReadBudgetSetting() / 1048576));
  }
  s.statsUpdateTime = now;
}

// No line of memory in use: nothing on this platform measures it, and a figure of 0 would mislead.
TString TRenderer::BuildOverlayText() const {
  const TRendererState& s = *state_;
  // Both thrash figures drop the fraction of a kilobyte: 1536 bytes shows as 1kB.
  return TString::Format(
      "Tessaline Version %d.%d.%d.%d %s<br>%4.1f FPS<tab pos='75'>%dms<tab pos='140'>Sprites: %d<br>"
      "AvgTexThrash: %dkB<tab pos='140'>MaxTexThrash: %dkB<br>",
      kVersion[0], kVersion[1], kVersion[2], kVersion[3], GetSettingBool("cheatmode") ? "CHEAT" : "", s.fps,
      s.lastFrameMs, GetSettingInt("current_sprite_count", 0, 0, std::numeric_limits<int>::max(), TOutOfRange::kSaturate),
      static_cast<int>(s.avgTextureBytes / 1024.0f), s.maxTextureBytes / 1024);
}

void TRenderer::DrawOverlay() {
  const bool began = Begin2d();
  // Clears the box behind the text to black of alpha 0.
  FillRect(TRect(0, 0, 320, 64), TColor(0.0f, 0.0f, 0.0f, 0.0f));
  // The text is built only when a drawer is set; without one the box is still cleared.
  if (overlayTextDrawer_) overlayTextDrawer_(BuildOverlayText());
  // Ends the 2D block only if the Begin2d above reported true.
  if (began) End2d();
}

void TRenderer::SetOverlayTextDrawer(TOverlayTextDrawer drawer) { overlayTextDrawer_ = std::move(drawer); }

// Returns the state from before the switch, not the new one.
bool TRenderer::ToggleDebugInfo() {
  const bool previous = state_->overlayOn;
  state_->overlayOn = !previous;
  return previous;
}

void TRenderer::SetOption(const TString& key, const TString& value) {
  // Handled entirely here: the back end is not told of this key. Other keys, including the three
  // stored below, are passed on to it.
  if (key == "initcache") {
    state_->drawCache->InitBuffers();
    return;
  }
  if (key == "fps") state_->fpsLog = value.ToInt() != 0;
  if (key == "width") state_->logicalWidth = value.ToInt();
  if (key == "height") state_->logicalHeight = value.ToInt();
  backEnd_->SetOption(key, value);
}

TString TRenderer::GetInfo(const TString& key) const { return backEnd_->GetInfo(key); }

}  // namespace TS50
