/*
 * Holds one pass of render state and hands it to the back end on Apply. Setters go through Change,
 * which raises the dirty flag only on a real difference, and IsDirty reads and clears that flag
 * along the chain.
 */
#include "core/render/effect.h"

#include "core/render/d3d9/renderer_impl.h"

namespace TS50 {

TEffect::TEffect(const TEffect& other)
    : std::enable_shared_from_this<TEffect>(),
      next_(other.next_),
      blendMode_(other.blendMode_),
      cullMode_(other.cullMode_),
      writeColor_(other.writeColor_),
      writeAlpha_(other.writeAlpha_),
      depthTest_(other.depthTest_),
      depthWrite_(other.depthWrite_),
      alphaRef_(other.alphaRef_),
      dirty_(other.dirty_) {}

// The function's own address serves as the class id, so no table of ids is needed.
TClassId TEffect::ClassId() { return reinterpret_cast<TClassId>(&TEffect::ClassId); }

std::shared_ptr<TEffect> TEffect::Clone() const { return std::make_shared<TEffect>(*this); }

bool TEffect::Apply(TRendererImpl& backEnd, TRendererState&) {
  backEnd.SetBlendMode(blendMode_);
  backEnd.SetWriteColor(writeColor_);
  backEnd.SetWriteAlpha(writeAlpha_);
  backEnd.SetAlphaRef(alphaRef_);
  backEnd.SetCullMode(cullMode_);
  backEnd.SetDepthTest(depthTest_);
  backEnd.SetDepthWrite(depthWrite_);
  return true;
}

void TEffect::Draw(TRendererState&, int, const TVertexArray&, const uint16_t*, int) {}

// Stops at the first dirty effect, so later flags stay set: with two dirty effects in a chain,
// three calls give true, true, false.
bool TEffect::IsDirty() {
  if (dirty_) {
    dirty_ = false;
    return true;
  }
  return next_ ? next_->IsDirty() : false;
}

void TEffect::SetDefaults() {
  cullMode_ = kCullCounterClockwise;
  depthTest_ = true;
  depthWrite_ = true;
}

void TEffect::SetBlendMode(TBlendMode mode) {
  Change(blendMode_, mode);
  // This replaces an earlier SetAlphaRef, so a custom reference must be set after the blend mode.
  // The explicit uint8_t is needed because the conditional yields an int.
  Change<uint8_t>(alphaRef_, mode == kBlendOpaque || mode == kBlendCopy ? 0 : 1);
}

void TEffect::SetCullMode(TCullMode mode) { Change(cullMode_, mode); }
void TEffect::SetWriteColor(bool on) { Change(writeColor_, on); }
void TEffect::SetWriteAlpha(bool on) { Change(writeAlpha_, on); }
void TEffect::SetDepthTest(bool on) { Change(depthTest_, on); }
void TEffect::SetDepthWrite(bool on) { Change(depthWrite_, on); }
void TEffect::SetAlphaRef(uint8_t reference) { Change(alphaRef_, reference); }
void TEffect::SetNext(std::shared_ptr<TEffect> next) { Change(next_, std::move(next)); }

}  // namespace TS50
