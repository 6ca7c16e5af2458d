#include "core/window/modal_window.h"

#include "core/app/clock.h"

namespace TS50 {

TModalWindow::TModalWindow() : clock_(TClock::Create()) { flags_ |= kWindowModal; }

// The tasks go before the windows they animate.
TModalWindow::~TModalWindow() { tasks_.Clear(); }

bool TModalWindow::OnAddedToParent() {
  clock_->Start();
  return true;
}

}  // namespace TS50
