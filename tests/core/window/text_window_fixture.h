// A root screen with a dialog layer on it, under a shell that draws the modal layers and holds the
// string table, over the text fixture's files and box font: where text windows and fields are tested.
#pragma once

#include <memory>

#include "core/graphics2d/mini_vec_draw.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "tests/core/graphics2d/text_test_fixture.h"
#include "tests/core/window/window_test_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/shell_services_double.h"

namespace TS50 {

class TTextWindowFixture : public TTextFixture {
 protected:
  void SetUp() override {
    TTextFixture::SetUp();
    // Made and calibrated outside a frame, as start-up does.
    TQmMiniVecDraw::GetInstance();
    WindowEvents().clear();
    TWindowManager::SetStandaloneInstance(&manager_);
    manager_.SetScript(&script_);
    manager_.SetRootWindow(root_);
    shell_ = std::make_unique<TShellServicesDouble>(&manager_);
    dialog_ = new TRecordingModal("dialog");
    manager_.PushModal(dialog_);
  }
  void TearDown() override {
    manager_.Shutdown();
    shell_.reset();
    TWindowManager::SetStandaloneInstance(nullptr);
    TTextFixture::TearDown();
  }

  TLogCapture log_;
  TWindowScript script_;
  TWindowManager manager_;
  TScreen* root_ = new TScreen;
  TRecordingModal* dialog_ = nullptr;
  std::unique_ptr<TShellServicesDouble> shell_;
};

}  // namespace TS50
