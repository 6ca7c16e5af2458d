// A root screen with a dialog layer on it, under a shell that draws the modal layers and holds the
// string table, over the text fixture's files and box font: where text windows and fields are tested.
#pragma once

#include <memory>
#include <string>

#include "core/graphics2d/mini_vec_draw.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "core/window/window_style.h"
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

  // A field added to the parent (the dialog when null) and initialised from the description's keys: a
  // 200 x 20 field in the box font at size 20, named `name`, with the keys added.
  template <typename Field>
  Field* MakeField(const std::string& keys, const char* name = "field", TWindow* parent = nullptr) {
    auto* field = new Field;
    (parent != nullptr ? parent : dialog_)->AddChild(field, true);
    lua_State* L = script_.GetLuaState();
    EXPECT_EQ(luaL_dostring(L, ("return { name = '" + std::string(name) +
                                "', w = 200, h = 20, font = { 'fonts/box.mvec', 20 }" + keys + " }")
                                   .c_str()),
              0);
    TLuaObjectWrapper table(L);
    TWindowStyle style(&table);
    field->Init(style);
    field->PostChildrenInit(style);
    return field;
  }

  TLogCapture log_;
  TWindowScript script_;
  TWindowManager manager_;
  TScreen* root_ = new TScreen;
  TRecordingModal* dialog_ = nullptr;
  std::unique_ptr<TShellServicesDouble> shell_;
};

}  // namespace TS50
