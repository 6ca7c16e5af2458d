/*
 * Forwards each animation run to the window and unhooks the task on destruction.
 */
#include "core/window/window_anim.h"

#include "core/window/window.h"

namespace TS50 {

TWindowAnim::~TWindowAnim() {
  if (window_ != nullptr) window_->animTask_ = nullptr;
}

bool TWindowAnim::Animate() { return window_ != nullptr && window_->OnAnimate(); }

}  // namespace TS50
