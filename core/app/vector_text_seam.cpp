/*
 * Forwards rasteriser and font-map calls to one process-wide set of hooks, which starts out empty.
 */
#include "core/app/vector_text_seam.h"

namespace TS50 {
namespace {

TVectorTextHooks& Hooks() {
  static TVectorTextHooks hooks;
  return hooks;
}

void Call(const std::function<void()>& hook) {
  // Calling an empty std::function throws std::bad_function_call, so a hook that is not set is
  // skipped.
  if (hook) hook();
}

}  // namespace

void SetVectorTextHooks(TVectorTextHooks hooks) { Hooks() = std::move(hooks); }

void EnsureVectorTextRasteriser() { Call(Hooks().ensureRasteriser); }

void DestroyVectorTextRasteriser() { Call(Hooks().destroyRasteriser); }

void CalibrateVectorText() { Call(Hooks().calibrate); }

void FreeFontMap() { Call(Hooks().freeFontMap); }

}  // namespace TS50
