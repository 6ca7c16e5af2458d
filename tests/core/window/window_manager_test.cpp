// The window manager's modal stack and deferred destruction, without a shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/clock.h"
#include "core/window/modal_window.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

// Lives outside the fixture, so destructors that run while the fixture is torn down can still
// write to it. The fixture's constructor clears it, which keeps one test's names out of the next.
std::vector<std::string> gDeleted;

class TNamedModal : public TModalWindow {
 public:
  explicit TNamedModal(const char* name) { SetName(name); }
  // The name belongs to a base class, whose part is destroyed after this body, so it can still be
  // read here.
  ~TNamedModal() override { gDeleted.push_back(GetName().CStr()); }
};

// Members are built in the order declared and destroyed in reverse, so the log and the script
// outlive the manager that uses them. The fixture does not delete root_ itself: once pushed, it is
// the manager's to delete.
class WindowManagerTest : public ::testing::Test {
 protected:
  WindowManagerTest() {
    gDeleted.clear();
    // The size has to be set before other modals are pushed, since one of width 0 copies it: the
    // dialog below becomes 800 by 600 this way.
    root_->SetSize(800, 600);
    manager_.PushModal(root_);
    manager_.SetScript(&script_);
  }

  TLogCapture log_;
  TWindowScript script_;
  TWindowManager manager_;
  TNamedModal* root_ = new TNamedModal("root");
};

TEST_F(WindowManagerTest, PushedModalsStackOnTheTopOne) {
  auto* dialog = new TNamedModal("dialog");
  manager_.PushModal(dialog);
  EXPECT_EQ(manager_.GetTopModal(), dialog);
  EXPECT_EQ(dialog->GetParent(), root_);
  // A modal of width 0 takes the size of the one below; the one below stops its clock.
  EXPECT_EQ(dialog->GetWidth(), 800);
  EXPECT_EQ(dialog->GetHeight(), 600);
  EXPECT_EQ(script_.GetCurrentParent(), dialog);

  auto* sized = new TNamedModal("sized");
  sized->SetSize(100, 50);
  manager_.PushModal(sized);
  EXPECT_EQ(sized->GetWidth(), 100);
  EXPECT_EQ(sized->GetHeight(), 50);

  manager_.PopModal();
  EXPECT_EQ(manager_.GetTopModal(), dialog);
  EXPECT_EQ(sized->GetParent(), nullptr);
  EXPECT_EQ(dialog->GetChildren().Size(), 0);
  EXPECT_EQ(script_.GetCurrentParent(), dialog);
  // The popped modal lives on, detached, until the queued deletions run.
  EXPECT_TRUE(gDeleted.empty());
  manager_.DestroyPendingWindows();
  EXPECT_EQ(gDeleted, std::vector<std::string>{"sized"});
}

TEST_F(WindowManagerTest, ShutdownPopsEveryLayerAndDeletesOnce) {
  auto* dialog = new TNamedModal("dialog");
  manager_.PushModal(dialog);
  manager_.PopModal();
  // PopModal has already queued the dialog, so this second request must only warn.
  manager_.SafeDestroyWindow(dialog);
  EXPECT_NE(log_.Contents().find("Warning:: Calling SafeDestroyWindow twice on the same window"), std::string::npos);
  manager_.Shutdown();
  // The dialog was queued first and the root follows when Shutdown pops it. Two entries in all
  // show that the repeated request added no second deletion.
  EXPECT_EQ(gDeleted, (std::vector<std::string>{"dialog", "root"}));
  EXPECT_EQ(manager_.GetTopModal(), nullptr);
  EXPECT_EQ(script_.GetCurrentParent(), nullptr);
  // Nothing draws without layers.
  EXPECT_FALSE(manager_.Draw());
}

TEST_F(WindowManagerTest, TheRootScreenIsAnOpaqueModalNamedScreen) {
  TScreen screen;
  EXPECT_EQ(screen.GetName(), "_screen_");
  EXPECT_EQ(screen.GetFlags() & (kWindowModal | kWindowOpaque | kWindowScreenBit | kWindowEnabled | kWindowVisible),
            kWindowModal | kWindowOpaque | kWindowScreenBit | kWindowEnabled | kWindowVisible);
  EXPECT_TRUE(screen.IsKindOf(TModalWindow::ClassId()));
  EXPECT_TRUE(screen.IsKindOf(TWindow::ClassId()));
  EXPECT_FALSE(TWindow().IsKindOf(TScreen::ClassId()));
  // Fixed bits stay; settable ones change.
  screen.SetFlags(0);
  // Of the five bits checked above, opaque, enabled and visible are cleared by the 0, while modal
  // and screen stay. The mask limits the check to the low 16 bits.
  EXPECT_EQ(screen.GetFlags() & 0xffffu, kWindowModal | kWindowScreenBit);
  EXPECT_NE(log_.Contents().find("will ignore your attempt to change these unchangeable flags"), std::string::npos);
}

}  // namespace
}  // namespace TS50
