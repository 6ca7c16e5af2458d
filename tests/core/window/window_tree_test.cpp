// The window node: flags, the tree and its z-order, geometry, drawing.
#include <gtest/gtest.h>

#include "core/render/renderer.h"
#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

using Names = std::vector<std::string>;

// Bits in kWindowFixedFlags keep their value whatever the request says, and a request that differs
// in them logs a warning. The other bits are taken, and a flags event follows only when the stored
// word really changed.
TEST_F(WindowTest, SetFlagsTakesSettableBitsAndWarnsOnlyWhenFixedOnesDiffer) {
  auto* window = Add(root_, "w");
  const uint32_t start = window->GetFlags();
  // The top byte carries a per-window serial, so it is masked in from the window itself; the low
  // 24 bits of a new window are 0x300. A serial of 0x2a, say, gives 0x2a000300.
  ASSERT_EQ(start, 0x300u | (start & 0xff000000u));
  struct Case {
    const char* what;
    uint32_t request;
    uint32_t expected;
    bool warns;
    bool changes;
  } cases[] = {
      {"same word", start, start, false, false},
      {"settable bit set", start | kWindowOpaque | 0x800000, start | kWindowOpaque | 0x800000, false, true},
      {"fixed bit flipped", start ^ kWindowFocusable, start, true, false},
      {"serial bits cleared", 0, start & kWindowFixedFlags, (start & kWindowFixedFlags) != 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Returning to the start word can itself record an event or log a line, so the events are
    // cleared and the log is counted after it, just before the request under test.
    window->SetFlags(start);
    WindowEvents().clear();
    const size_t logLines = log_.Texts().size();
    window->SetFlags(c.request);
    EXPECT_EQ(window->GetFlags(), c.expected);
    EXPECT_EQ(WindowEvents(), c.changes ? Names{"w:flags"} : Names{});
    EXPECT_EQ(log_.Texts().size() > logLines, c.warns);
  }
  // The warning prints the fixed bits that differ as eight hex digits: start ^ (start ^ 0x12) is
  // 00000012.
  window->SetFlags(start ^ 0x00000012u);
  EXPECT_TRUE(log_.Mentions("will ignore your attempt to change these unchangeable flags: 00000012"));
}

// A window that stops being shown and enabled sends a leave to the tracked windows at or below it.
// They hear it after the window's own flags event and in the order they began tracking, not in
// tree order.
TEST_F(WindowTest, HidingAWindowTellsItsTrackedSubtreeThePointerLeft) {
  auto* panel = Add(root_, "panel", TRect(0, 0, 100, 100));
  auto* button = Add(panel, "button", TRect(0, 0, 10, 10));
  auto* other = Add(panel, "other", TRect(0, 0, 10, 10));
  button->TrackMouseLeave(true);
  panel->TrackMouseLeave(true);
  EXPECT_TRUE(root_->IsTrackingMouseLeave(button));
  WindowEvents().clear();
  panel->SetFlags(panel->GetFlags() & ~kWindowEnabled);
  // The button began tracking before the panel, so it hears first. The sibling "other" never
  // tracked and hears nothing.
  EXPECT_EQ(WindowEvents(), (Names{"panel:flags", "button:leave", "panel:leave"}));
  // Already not shown and enabled: nothing more.
  WindowEvents().clear();
  panel->SetFlags(panel->GetFlags() & ~kWindowVisible);
  EXPECT_EQ(WindowEvents(), Names{"panel:flags"});
  // Ending tracking for a window that never began it is allowed and does nothing to the others.
  other->TrackMouseLeave(false);
  button->TrackMouseLeave(false);
  EXPECT_FALSE(root_->IsTrackingMouseLeave(button));
  // Taking the changed mark also clears it, so a second call without a change in between answers
  // false.
  EXPECT_TRUE(root_->TakeMouseLeaveListChanged());
  EXPECT_FALSE(root_->TakeMouseLeaveListChanged());
  // The root screen has no modal above it: its own tracked windows hear it stop through the top modal,
  // which is the screen itself.
  panel->SetFlags(panel->GetFlags() | kWindowEnabled | kWindowVisible);
  // A leave does not end tracking. The panel is still listed from its first call, while the button
  // was taken off and now joins behind it, which is why the panel comes first below.
  button->TrackMouseLeave(true);
  WindowEvents().clear();
  root_->SetFlags(root_->GetFlags() & ~kWindowVisible);
  EXPECT_EQ(WindowEvents(), (Names{"panel:leave", "button:leave"}));
}

TEST_F(WindowTest, ChildrenStackNewestOnTopAndAreAddedOnce) {
  auto* first = Add(root_, "first");
  Add(root_, "second");
  Add(root_, "third");
  EXPECT_EQ(ChildNames(root_), (Names{"third", "second", "first"}));
  // The window is already a child here, so the call succeeds but leaves it at the back; the
  // request for the front counts only for a new child.
  EXPECT_TRUE(root_->AddChild(first, true));
  EXPECT_EQ(ChildNames(root_), (Names{"third", "second", "first"}));
  EXPECT_EQ(first->GetParent(), root_);
}

// The list runs from front to back. Moving forward at the front or backward at the back changes
// nothing, and "in front of" a sibling that is null, absent from the list or the mover itself
// sends the mover to the back.
TEST_F(WindowTest, ReorderMovesWithinTheParentsList) {
  struct Case {
    const char* mover;
    int op;
    const char* sibling;  // null: none; "stranger": not in the list
    Names expected;
  } cases[] = {
      {"a", kReorderToBack, nullptr, {"b", "c", "a"}},
      {"c", kReorderToFront, nullptr, {"c", "a", "b"}},
      {"b", kReorderForward, nullptr, {"b", "a", "c"}},
      {"a", kReorderForward, nullptr, {"a", "b", "c"}},
      {"b", kReorderBackward, nullptr, {"a", "c", "b"}},
      {"c", kReorderBackward, nullptr, {"a", "b", "c"}},
      {"a", kReorderInFrontOf, "c", {"b", "a", "c"}},
      {"c", kReorderInFrontOf, "a", {"c", "a", "b"}},
      {"a", kReorderInFrontOf, nullptr, {"b", "c", "a"}},
      {"a", kReorderInFrontOf, "stranger", {"b", "c", "a"}},
      {"a", kReorderInFrontOf, "a", {"b", "c", "a"}},
  };
  auto* stranger = Add(root_, "stranger");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mover) + " op " + std::to_string(c.op));
    auto* parent = Add(root_, "parent");
    // Added in the order c, b, a, so the list starts as a, b, c. Putting a in front of c then
    // takes a out, leaving b, c, and inserts it before c: b, a, c.
    Add(parent, "c");
    Add(parent, "b");
    Add(parent, "a");
    TWindow* sibling = c.sibling == nullptr ? nullptr
                       : std::string(c.sibling) == "stranger" ? stranger
                                                              : parent->FindChildWindow(c.sibling, 1);
    parent->FindChildWindow(c.mover, 1)->Reorder(c.op, sibling);
    EXPECT_EQ(ChildNames(parent), c.expected);
  }
}

// A visitor's handlers may reorder or detach the children being walked (a play-field item's Lua handler
// moving its neighbour): each child that is still there is visited once, as the list stood at the start.
TEST_F(WindowTest, WalkingChildrenSurvivesVisitorsThatReorderAndDetachThem) {
  struct TMeddler : TWindowSpider {
    TWindow* parent;
    TWindowManager* manager;
    Names visited;
    bool Visit(TWindow* window) override {
      visited.push_back(window->GetName().CStr());
      // The meddling happens once, in the first visit, when most of the walk is still to come. It
      // turns a, b, c, d into d, a, b. Following the live links from a would reach b and stop,
      // missing d; in reverse, d would be at the front with nothing before it.
      if (visited.size() == 1) {
        parent->FindChildWindow("d", 1)->Reorder(kReorderToFront, nullptr);
        TWindow* c = parent->FindChildWindow("c", 1);
        parent->RemoveChild(c);
        // Destruction is deferred, so c is out of the list but its memory stays until
        // DestroyPendingWindows below. The walk must still skip it.
        manager->SafeDestroyWindow(c);
        parent->FindChildWindow("b", 1)->Reorder(kReorderToBack, nullptr);
      }
      return true;
    }
  };
  for (bool reverse : {false, true}) {
    auto* parent = Add(root_, "parent");
    for (const char* name : {"d", "c", "b", "a"}) Add(parent, name);
    TMeddler meddler;
    meddler.parent = parent;
    meddler.manager = &manager_;
    parent->WalkChildren(meddler, reverse);
    EXPECT_EQ(meddler.visited, reverse ? (Names{"d", "b", "a"}) : (Names{"a", "b", "d"}));
    manager_.DestroyPendingWindows();
  }
}

// Depth 0 looks at the window itself, 1 adds its children, and -1 sets no limit. Children are
// searched front first, each with its subtree before the next sibling.
TEST_F(WindowTest, FindChildWindowSearchesPreOrderToTheDepthGiven) {
  auto* top = Add(root_, "top");
  Add(top, "n");  // the back child, found by depth 1
  auto* front = Add(top, "front");
  Add(front, "n");
  EXPECT_EQ(top->FindChildWindow("top", 0), top);
  EXPECT_EQ(top->FindChildWindow("n", 0), nullptr);
  EXPECT_EQ(top->FindChildWindow("n", 1), top->GetChildren().Back());
  // Both windows named "n" are in reach now. The front child's subtree is searched before the back
  // child, so the deeper one wins; at depth 1 it was out of range.
  EXPECT_EQ(top->FindChildWindow("n", -1), front->GetChildren().Front());
  EXPECT_EQ(top->FindChildWindow("missing", -1), nullptr);
}

TEST_F(WindowTest, ShownAndEnabledStopsAtTheFirstModal) {
  auto* panel = Add(root_, "panel");
  auto* button = Add(panel, "button");
  EXPECT_TRUE(button->IsShownAndEnabled());
  panel->SetFlags(panel->GetFlags() & ~kWindowVisible);
  EXPECT_FALSE(button->IsShownAndEnabled());
  panel->SetFlags(panel->GetFlags() | kWindowVisible);
  // The modal's own flags count too: the climb from the button ends at the root screen but
  // includes it.
  root_->SetFlags(root_->GetFlags() & ~kWindowEnabled);
  EXPECT_FALSE(button->IsShownAndEnabled());
  // Outside any modal even a window with every bit on is not shown.
  TWindow detached;
  EXPECT_FALSE(detached.IsShownAndEnabled());
  EXPECT_EQ(detached.GetParentModal(), nullptr);
  EXPECT_EQ(button->GetParentModal(), root_);
}

TEST_F(WindowTest, ARefusedChildLeavesItsSiblingsInPlace) {
  auto* parent = Add(root_, "parent");
  auto* child = Add(parent, "child");
  Add(parent, "newer");
  // AddChild takes the child out of its present list before it asks the child to accept the
  // parent. A refusal therefore leaves the child in no list and with a null parent, not back where
  // it was.
  child->refuseParent = true;
  EXPECT_FALSE(parent->AddChild(child, true));
  EXPECT_EQ(ChildNames(parent), Names{"newer"});
  EXPECT_EQ(child->GetParent(), nullptr);
  // The refused child now belongs to the manager, which deletes it with the pending windows. Until
  // then it can still be read, as the parent check above does.
  EXPECT_TRUE(WindowEvents().empty());
  manager_.DestroyPendingWindows();
  EXPECT_EQ(WindowEvents(), Names{"child:deleted"});
}

TEST_F(WindowTest, GeometryConversionsAndClipping) {
  auto* panel = Add(root_, "panel", TRect(-20, 50, 180, 150));
  auto* child = Add(panel, "child", TRect(10, 5, 40, 25));
  // The child's rectangle is shifted by the panel's corner: 10 - 20 = -10 and 5 + 50 = 55.
  // Clipping then cuts the left edge to 0, while the unclipped rectangle keeps its negative
  // coordinate.
  EXPECT_EQ(child->GetScreenRect(), TRect(-10, 55, 20, 75));
  EXPECT_EQ(child->GetClippedScreenRect(), TRect(0, 55, 20, 75));
  EXPECT_EQ(child->GetLocalRect(), TRect(0, 0, 30, 20));
  EXPECT_EQ(child->ToParent(TPoint(1, 1)), TPoint(11, 6));
  EXPECT_EQ(child->FromParent(TPoint(11, 6)), TPoint(1, 1));
  EXPECT_EQ(child->WindowToScreen(TPoint(1, 1)), TPoint(-9, 56));
  EXPECT_EQ(child->ScreenToWindow(TPoint(-9, 56)), TPoint(1, 1));
  // A modal clips against the root screen, not its parent.
  auto* dialog = new TRecordingModal("dialog");
  manager_.PushModal(dialog);
  dialog->MoveTo(700, 500);
  dialog->SetSize(300, 300);
  // The dialog reaches to 1000, 800 and is cut at the 800 x 600 screen.
  EXPECT_EQ(dialog->GetClippedScreenRect(), TRect(700, 500, 800, 600));
  EXPECT_EQ(root_->GetClippedScreenRect(), TRect(0, 0, 800, 600));

  // The panel is 200 x 100 and its child ends at 40, 25, so nothing changes: fitting grows a
  // window but does not shrink it.
  panel->FitToChildren();
  EXPECT_EQ(panel->GetRect(), TRect(-20, 50, 180, 150));
  Add(panel, "wide", TRect(100, 0, 250, 10));
  panel->FitToChildren();
  // The new child ends at 250 in panel coordinates, so the right edge moves to -20 + 250 = 230.
  // The top left corner and the height stay.
  EXPECT_EQ(panel->GetRect(), TRect(-20, 50, 230, 150));
}

TEST_F(WindowTest, IdsAndClasses) {
  TWindow window;
  EXPECT_EQ(window.GetId().Length(), 8);
  // The serial in hexadecimal, whose low byte the flag word carries.
  EXPECT_EQ(std::stoul(window.GetId().CStr(), nullptr, 16) & 0xff, window.GetFlags() >> 24);
  std::unique_ptr<TWindow> made(CreateWindowOfClass(TWindow::ClassId()));
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetClassName(), "TWindow");
  // A modal class has no creator, so making one by class yields null, as does a null class.
  EXPECT_EQ(CreateWindowOfClass(TModalWindow::ClassId()), nullptr);
  EXPECT_EQ(CreateWindowOfClass(nullptr), nullptr);
  EXPECT_TRUE(root_->IsKindOf(TModalWindow::ClassId()));
  EXPECT_FALSE(window.IsKindOf(TModalWindow::ClassId()));
}

// Records the viewport and clip each window draws in.
class TDrawRecorder : public TRecordingWindow {
 public:
  using TRecordingWindow::TRecordingWindow;
  // The viewport and clip must be read inside Draw, because DrawTree restores the caller's values
  // before it returns.
  void Draw() override {
    TRenderer* renderer = TRenderer::GetInstance();
    const TRect viewport = renderer->GetViewport();
    const TRect clip = renderer->GetClipRect();
    draws.push_back(std::string(GetName().CStr()) + " " + Text(viewport) + " " + Text(clip));
  }
  static std::string Text(const TRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
  // Shared by the recorders so that one list shows the order between windows. It outlives a test,
  // so the test clears it first.
  static inline Names draws;
};

TEST_F(WindowTest, DrawTreeDrawsBottomFirstInEachWindowsViewportAndClip) {
  TDrawRecorder::draws.clear();
  TRenderer* renderer = TRenderer::GetInstance();
  renderer->SetViewport(TRect(0, 0, 800, 600));
  renderer->PushClipRect(TRect(0, 0, 800, 600));
  auto* panel = Add<TDrawRecorder>(root_, "panel", TRect(10, 10, 110, 110));
  Add<TDrawRecorder>(panel, "bottom", TRect(5, 5, 25, 25));
  Add<TDrawRecorder>(panel, "overhang", TRect(90, 90, 130, 130));
  auto* hidden = Add<TDrawRecorder>(panel, "hidden", TRect(0, 0, 10, 10));
  hidden->SetFlags(hidden->GetFlags() & ~kWindowVisible);
  // Shifted by the panel's corner this lies at 910, far past the panel's edge at 110, so its clip
  // is empty. It is skipped without a Draw, yet DrawTree still returns true, unlike for the hidden
  // window.
  auto* outside = Add<TDrawRecorder>(panel, "outside", TRect(900, 900, 910, 910));
  auto* modal = new TRecordingModal("modal");
  modal->SetSize(10, 10);
  panel->AddChild(modal, false);

  EXPECT_TRUE(panel->DrawTree(0));
  // The overhanging child keeps its full viewport, 100 to 140, so its content is not squeezed;
  // only the clip is cut to the panel's edge at 110.
  EXPECT_EQ(TDrawRecorder::draws, (Names{"panel 10,10,110,110 10,10,110,110", "bottom 15,15,35,35 15,15,35,35",
                                         "overhang 100,100,140,140 100,100,110,110"}));
  EXPECT_FALSE(hidden->DrawTree(0));
  EXPECT_TRUE(outside->DrawTree(0));
  // Everything pushed was popped.
  EXPECT_EQ(renderer->GetViewport(), TRect(0, 0, 800, 600));
  EXPECT_EQ(renderer->GetClipRect(), TRect(0, 0, 800, 600));
  EXPECT_EQ(TDrawRecorder::draws.size(), 3u);
  TRenderer::DestroyInstance();
}

}  // namespace
}  // namespace TS50
