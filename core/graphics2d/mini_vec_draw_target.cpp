// Where the vector-glyph rasteriser's spans go: the origin and target of a drawing block, software
// blending into a locked texture, and the calibration of the span lines' sub-pixel offsets.
#include <algorithm>
#include <cmath>

#include "core/base/settings.h"
#include "core/base/log.h"
#include "core/graphics2d/mini_vec_draw.h"
#include "core/render/basic_effect.h"
#include "core/render/effect_2d.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"
#include "core/render/texture.h"

namespace TS50 {
namespace {

// Calibration test l works in its own block of four pixels starting at x = 4 * l, so 128 tests
// take 512 of the 800 columns. Raising the number of tests past 200 would run them off the
// texture.
constexpr int kCalibrationWidth = 800;
constexpr int kCalibrationHeight = 512;
constexpr int kCalibrationTests = 128;
// More blank tests than this suggest the driver drops long line batches.
constexpr int kMostBlankTests = 75;

// The function-local static is built on first use, so the callback can be installed before
// anything here has run. It stays an empty function until then, which is why EndDraw tests it
// before calling.
std::function<void()>& ScreenInvalidator() {
  static std::function<void()> invalidate;
  return invalidate;
}

// Whole pixels and quarter fractions of a position; non-finite or far-off positions are clamped.
void SplitPosition(float value, int* pixel, int* fraction) {
  // The limit of 2^24 keeps both the conversion to int and the later multiplication by four within
  // int range. Truncation goes toward zero and the fraction carries the sign: -1.25 gives pixel -1
  // and fraction -1, which together make -5 quarters.
  const float clamped = std::isfinite(value) ? std::clamp(value, -16777216.0f, 16777216.0f) : 0.0f;
  *pixel = static_cast<int>(clamped);
  *fraction = static_cast<int>(clamped * 4.0f) % 4;
}

}  // namespace

void TQmMiniVecDraw::SetScreenInvalidator(std::function<void()> invalidate) {
  ScreenInvalidator() = std::move(invalidate);
}

// Beginning again with the same target only moves the origin; the lock and the batch carry on. The
// result is true even when the target could not be locked, and BlendSpans then has nothing to
// write to.
bool TQmMiniVecDraw::BeginDraw(float x, float y, std::shared_ptr<TTexture> target) {
  if (!target) {
    if (TRenderer* renderer = TRenderer::FindInstance()) renderer->Get2dEffect()->SetTexture(nullptr);
  }
  SplitPosition(x, &originX_, &fractionX_);
  SplitPosition(y, &originY_, &fractionY_);
  if (target != target_) {
    // Spans batched for the old destination go there before the destination changes.
    if (target_) {
      // EndDraw blends the batch, unlocks the old texture and calls the screen invalidator. With
      // no old target there is no lock to give back, so a flush is enough.
      EndDraw();
    } else {
      FlushSpans();
    }
    target_ = std::move(target);
    if (target_) LockTarget(target_, false);
  }
  return true;
}

// The flush has to come before the unlock, because blending writes through lockedPixels_. The
// invalidator runs only when a texture was locked, so drawing straight to the screen does not ask
// for another redraw.
void TQmMiniVecDraw::EndDraw() {
  FlushSpans();
  if (lockedPixels_ != nullptr) {
    UnlockTarget();
    if (ScreenInvalidator()) ScreenInvalidator()();
  }
  target_.reset();
}

// An earlier lock is released first, so at most one texture is locked at a time. On failure
// lockedPixels_ stays null, which the other methods read as "nothing locked"; the width and height
// have changed by then and mean nothing without it.
bool TQmMiniVecDraw::LockTarget(const std::shared_ptr<TTexture>& texture, bool readOnly) {
  UnlockTarget();
  lockedWidth_ = texture->GetWidth();
  lockedHeight_ = texture->GetHeight();
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!texture->Lock(&pixels, &pitch, readOnly ? kLockReadOnly : kLockReadWrite) || pixels == nullptr) return false;
  lockedPixels_ = pixels;
  lockedPitchBytes_ = pitch * 4;
  // This reference keeps the texture alive until it is unlocked. It is separate from target_
  // because calibration locks a texture that is not a drawing target.
  lockedTexture_ = texture;
  return true;
}

void TQmMiniVecDraw::UnlockTarget() {
  if (lockedPixels_ == nullptr) return;
  lockedPixels_ = nullptr;
  lockedTexture_->Unlock();
  lockedTexture_.reset();
}

// Coordinates outside the texture read as 0, the same as black. Alpha is masked off, so the opaque
// black that calibration fills with also counts as unlit.
uint32_t TQmMiniVecDraw::ReadTargetPixel(int x, int y) const {
  if (lockedPixels_ == nullptr || x < 0 || y < 0 || x >= lockedWidth_ || y >= lockedHeight_) return 0;
  const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(lockedPixels_) +
                                                      static_cast<ptrdiff_t>(y) * lockedPitchBytes_);
  return row[x] & 0x00FFFFFFu;
}

// Vertices come in pairs, the start and the exclusive end of a run. Taking the line offsets off
// again gives back whole pixels: with offsets of 0.25, x from 5.25 to 8.25 covers pixels 5, 6 and
// 7. Offsets changed between batching and blending would shift the result.
void TQmMiniVecDraw::BlendSpans() {
  if (lockedPixels_ == nullptr) return;
  for (int i = 0; i + 1 < vertexCount_; i += 2) {
    const TScreenVertex& start = vertices_[i];
    const TScreenVertex& end = vertices_[i + 1];
    const int row = static_cast<int>(start.y - yOffset_);
    if (row < 0 || row >= lockedHeight_) continue;
    int first = static_cast<int>(start.x - startXOffset_);
    int last = static_cast<int>(end.x - endXOffset_);
    if (first >= lockedWidth_) continue;
    first = std::max(first, 0);
    last = std::min(last, lockedWidth_);
    const TColor32 colour(start.color);
    const int a = colour.Alpha();
    const int source[3] = {colour.Blue(), colour.Green(), colour.Red()};
    auto* pixels = reinterpret_cast<uint8_t*>(lockedPixels_) + static_cast<ptrdiff_t>(row) * lockedPitchBytes_;
    for (int x = first; x < last; ++x) {
      uint8_t* pixel = pixels + x * 4;  // blue, green, red, alpha
      if (accumulate) {
        // Skipping zero alpha also keeps the divisor a + d above zero on an empty pixel.
        if (a <= 0) continue;
        const int d = pixel[3];
        // The colour is the mean of both, weighted by alpha, and the alphas add up to at most 255.
        // A source of 200 at alpha 64 over 100 at alpha 192 gives (12800 + 19200) / 256 = 125.
        for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>((source[c] * a + pixel[c] * d) / (a + d));
        pixel[3] = static_cast<uint8_t>(std::min(255, a + d));
      } else if (replace) {
        for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(source[c]);
        pixel[3] = static_cast<uint8_t>(a);
      } else {
        // Plain blending leaves the target's alpha byte as it was. Alpha 255 gives exactly the
        // source colour and alpha 0 keeps the pixel.
        for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>((source[c] * a + pixel[c] * (255 - a)) / 255);
      }
    }
  }
}

// x0 and x1 are inclusive quarter pixels, and one line is made per pixel touched. The number of
// quarters covered, 1 to 4, picks the partial colour: 4 to 7 covers pixel 1 fully and uses entry
// 3.
void TQmMiniVecDraw::DrawCalibrationSpan(int x0, int x1, int y) {
  if (!calibrating_) return;
  if (batchSize_ - vertexCount_ < 7) FlushSpans();
  const float row = static_cast<float>(originY_ + (y >> 2)) + yOffset_;
  for (int pixel = x0 >> 2; pixel <= x1 >> 2; ++pixel) {
    const int inside = std::min(x1, pixel * 4 + 3) - std::max(x0, pixel * 4) + 1;
    const float x = static_cast<float>(originX_ + pixel);
    AppendLine(x + startXOffset_, x + 1.0f + endXOffset_, row, partialColours_[currentColour_][inside - 1]);
  }
}

// Draws two diagonal neighbours per test, pixels (p, 1) and (p + 1, 2) with p = 4 * l + 1, each
// test with other line offsets, then reads them and six pixels around them back. A pass that
// cannot draw or lock returns false with no blank tests counted.
bool TQmMiniVecDraw::RunCalibrationPass(const std::shared_ptr<TTexture>& texture, int* blankTests) {
  *blankTests = 0;
  TRenderer* renderer = TRenderer::FindInstance();
  if (renderer == nullptr || !renderer->BeginRenderTarget(texture)) return false;
  // Only the four pixel rows that are read back need clearing.
  renderer->FillRect(TRect(0, 0, kCalibrationWidth, 4), TColor(0.0f, 0.0f, 0.0f, 1.0f));
  const bool began2d = renderer->Begin2d();
  SetColorRamp(0, TColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
  currentColour_ = 0;
  BeginDraw(0.0f, 0.0f, nullptr);
  for (int l = 0; l < kCalibrationTests; ++l) {
    // The bits of l run through 4 x 8 x 4 = 128 combinations; l = 77 gives 1, 5 and 2. The reading
    // loop must use the same formula, or it would credit a result to the wrong offsets.
    SetLineOffsets((l >> 3) & 3, l & 7, l / 32);
    DrawCalibrationSpan(16 * l + 4, 16 * l + 7, 4);
    DrawCalibrationSpan(16 * l + 8, 16 * l + 11, 8);
  }
  EndDraw();
  if (began2d) renderer->End2d();
  renderer->EndRenderTarget();
  const bool debug = GetSettingBool("debugtextcalibration");
  if (debug) DebugLog("TEXT CALIBRATION pass 1");

  if (!LockTarget(texture, true)) return false;
  bool found = false;
  uint64_t bestSum = 0;
  float best[3] = {0.0f, 0.0f, 0.0f};
  for (int l = 0; l < kCalibrationTests; ++l) {
    SetLineOffsets((l >> 3) & 3, l & 7, l / 32);
    const int p = 4 * l + 1;
    const uint32_t pixels[8] = {ReadTargetPixel(p - 1, 1), ReadTargetPixel(p, 1),     ReadTargetPixel(p + 1, 1),
                                ReadTargetPixel(p, 0),     ReadTargetPixel(p, 2),     ReadTargetPixel(p + 1, 2),
                                ReadTargetPixel(p + 2, 2), ReadTargetPixel(p + 1, 3)};
    if (debug) {
      DebugLog(TString::Format(
          "TEXT CALIBRATION PIXELS x1: %f x2: %f y: %f: %08x %08x %08x %08x %08x %08x %08x %08x", startXOffset_,
          endXOffset_, yOffset_, pixels[0], pixels[1], pixels[2], pixels[3], pixels[4], pixels[5], pixels[6], pixels[7]));
    }
    int litMask = 0;
    for (int i = 0; i < 8; ++i)
      if (pixels[i] != 0) litMask |= 1 << i;
    if (litMask == 0) ++*blankTests;
    // Exactly (p, 1) and (p + 1, 2): entries 1 and 5.
    if (litMask == (1 << 1 | 1 << 5)) {
      if (debug) DebugLog(TString::Format("TEXT CALIBRATION SUCCESS: %f %f %f", startXOffset_, endXOffset_, yOffset_));
      const uint64_t sum = static_cast<uint64_t>(pixels[1]) + pixels[5];
      // Among the exact tests the largest sum of the two pixel values wins, and a tie keeps the
      // earlier one.
      if (!found || sum > bestSum) {
        found = true;
        bestSum = sum;
        best[0] = startXOffset_;
        best[1] = endXOffset_;
        best[2] = yOffset_;
      }
    }
  }
  UnlockTarget();
  // The loop leaves the last test's offsets set, so the best ones have to be put back.
  if (found) {
    startXOffset_ = best[0];
    endXOffset_ = best[1];
    yOffset_ = best[2];
  }
  return found;
}

void TQmMiniVecDraw::CalibrateText() {
  calibrating_ = true;
  std::shared_ptr<TTexture> texture = TTexture::Create(kCalibrationWidth, kCalibrationHeight, true, kTextureRenderTarget);
  if (!texture) {
    calibrating_ = false;
    return;
  }
  // At most two passes run. Too many blank tests in the first lead to one more with the smaller
  // batch size, which then stays in use for later drawing.
  for (;;) {
    int blankTests = 0;
    if (RunCalibrationPass(texture, &blankTests)) break;
    // Replaces whatever offsets the failed pass left behind; a successful second pass overwrites
    // them again.
    SetLineOffsets(1, 1, 1);
    if (blankTests <= kMostBlankTests || batchSize_ == kRetryBatchVertices) break;
    batchSize_ = kRetryBatchVertices;
  }
  calibrating_ = false;
  const TRect root = TRenderHost::Get().GetRootWindowRect();
  TRenderer* renderer = TRenderer::FindInstance();
  if (renderer != nullptr && root.Width() > 0 && root.Height() > 0) renderer->FillRect(root, TColor(0.0f, 0.0f, 0.0f, 0.0f));
}

}  // namespace TS50
