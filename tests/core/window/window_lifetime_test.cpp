// Visitors, window animations and what happens to the holders of a window when it goes.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/app/clock.h"
#include "core/render/renderer.h"
#include "core/window/message.h"
#include "core/window/window_anim.h"
#include "core/window/window_spider.h"
#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

using Names = std::vector<std::string>;

// Takes each visited child out of its parent.
class TRemovingSpider : public TWindowSpider {
 public:
  explicit TRemovingSpider(TWindow* parent) : parent_(parent) {}
  bool Visit(TWindow* window) override {
    visited.push_back(window->GetName().CStr());
    // The child leaves the list while the walk stands on it, so WalkChildren must not depend on
    // the visited child staying there. SafeDestroyWindow only queues the deletion, which keeps the
    // pointer valid for the rest of the visit.
    parent_->RemoveChild(window);
    manager_->SafeDestroyWindow(window);
    return true;
  }
  Names visited;
  TWindowManager* manager_ = TWindowManager::GetInstance();

 private:
  TWindow* parent_;
};

TEST_F(WindowTest, AVisitorMayRemoveTheChildItVisits) {
  auto* parent = Add(root_, "parent");
  // Add puts a new child before the earlier ones, so adding c, b, a gives the list a, b, c. The
  // expected orders in the later tests rest on this too.
  Add(parent, "c");
  Add(parent, "b");
  Add(parent, "a");
  TRemovingSpider forward(parent);
  parent->WalkChildren(forward, false);
  EXPECT_EQ(forward.visited, (Names{"a", "b", "c"}));
  EXPECT_TRUE(parent->GetChildren().IsEmpty());

  Add(parent, "c");
  Add(parent, "b");
  Add(parent, "a");
  TRemovingSpider backward(parent);
  // The first walk emptied the parent, hence the new children; true walks the same list from its
  // last child to its first.
  parent->WalkChildren(backward, true);
  EXPECT_EQ(backward.visited, (Names{"c", "b", "a"}));
}

TEST_F(WindowTest, DeleteChildrenQueuesEveryChild) {
  auto* parent = Add(root_, "parent");
  Add(parent, "c");
  Add(parent, "b");
  Add(parent, "a");
  parent->DeleteChildren();
  EXPECT_TRUE(parent->GetChildren().IsEmpty());
  // No destructor has run yet: DeleteChildren empties the list at once but leaves the deleting to
  // DestroyPendingWindows.
  EXPECT_TRUE(WindowEvents().empty());
  manager_.DestroyPendingWindows();
  EXPECT_EQ(WindowEvents(), (Names{"a:deleted", "b:deleted", "c:deleted"}));
}

TEST_F(WindowTest, PoppedSpiderTellsChildrenBeforeParents) {
  auto* a = Add(root_, "a");
  Add(a, "b");
  Add(root_, "sibling");
  TModalPoppedSpider popped;
  root_->WalkChildren(popped, false);
  // The walk takes sibling first because it was added last. Under a, the event of b comes before
  // that of its parent, although the walk can reach b only through a.
  EXPECT_EQ(WindowEvents(), (Names{"sibling:popped", "b:popped", "a:popped"}));
}

TEST_F(WindowTest, ClearFlagsReachesTheSubtreeOnlyWhenAskedTo) {
  auto* a = Add(root_, "a");
  auto* b = Add(a, "b");
  // The first argument is a mask of the bits to keep, so the flag to clear is passed complemented.
  // The second says whether the walk goes below the direct children.
  TWindowClearFlags shallow(~static_cast<uint32_t>(kWindowVisible), false);
  root_->WalkChildren(shallow, false);
  EXPECT_EQ(a->GetFlags() & kWindowVisible, 0u);
  EXPECT_NE(b->GetFlags() & kWindowVisible, 0u);
  TWindowClearFlags deep(~static_cast<uint32_t>(kWindowEnabled), true);
  root_->WalkChildren(deep, false);
  EXPECT_EQ(b->GetFlags() & kWindowEnabled, 0u);
}

using WindowAnimationTest = WindowTest;

TEST_F(WindowAnimationTest, ATaskRunsOnItsModalsClock) {
  auto* dialog = new TRecordingModal("dialog");
  manager_.PushModal(dialog);
  auto* window = Add(dialog, "w");
  window->ScheduleAnimation(10, TAnimTask::kFromNow);
  TWindowAnim* task = window->GetAnimTask();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->GetClock(), dialog->GetClock());
  EXPECT_TRUE(dialog->GetTasks().Contains(task));

  clock_.Advance(10);
  dialog->RunTasks(TTask::kUpdatePass);
  EXPECT_EQ(WindowEvents(), Names{"w:animate"});
  // A modal over the dialog pauses its clock, and with it the animation.
  manager_.PushModal(new TRecordingModal("over"));
  // The 50 pass on the test's clock only. The dialog's own clock stands still, so the task, due 10
  // after its last run, does not come due and the log keeps its single entry.
  clock_.Advance(50);
  dialog->RunTasks(TTask::kUpdatePass);
  EXPECT_EQ(WindowEvents(), Names{"w:animate"});
  manager_.PopModal();
  // PopModal does not restart the clock of the layer it uncovers, so the test does. The next 10
  // then bring the second run.
  dialog->GetClock()->Start();
  clock_.Advance(10);
  dialog->RunTasks(TTask::kUpdatePass);
  EXPECT_EQ(WindowEvents(), (Names{"w:animate", "w:animate"}));

  // A destroyed window's task ends on its next run.
  dialog->RemoveChild(window);
  manager_.SafeDestroyWindow(window);
  manager_.DestroyPendingWindows();
  // The task outlives its window: the dialog's list still holds it after the deletion, so it must
  // not reach for the window when it runs next.
  EXPECT_TRUE(dialog->GetTasks().Contains(task));
  clock_.Advance(10);
  dialog->RunTasks(TTask::kUpdatePass);
  EXPECT_TRUE(dialog->GetTasks().IsEmpty());
}

TEST_F(WindowAnimationTest, StoppingAndEndingReleaseTheTask) {
  auto* window = Add(root_, "w");
  // A delay of 0 makes the task due on the next run without moving the clock, so the empty log
  // below is the work of StopAnimation and not of a time that has not come.
  window->ScheduleAnimation(0, TAnimTask::kOnce);
  window->StopAnimation();
  root_->RunTasks(TTask::kUpdatePass);
  EXPECT_TRUE(WindowEvents().empty());
  EXPECT_TRUE(root_->GetTasks().IsEmpty());
  // A task whose OnAnimate answers false ends; the window can start a new one.
  window->keepAnimating = false;
  window->ScheduleAnimation(0, TAnimTask::kOnce);
  root_->RunTasks(TTask::kUpdatePass);
  EXPECT_EQ(WindowEvents(), Names{"w:animate"});
  EXPECT_TRUE(root_->GetTasks().IsEmpty());
  // The list was empty just before, so GetAnimTask does more than read a field: it makes a task
  // and enters it in the modal's list.
  TWindowAnim* next = window->GetAnimTask();
  EXPECT_TRUE(root_->GetTasks().Contains(next));
}

TEST_F(WindowAnimationTest, AWindowOutsideAnyModalHasNoTask) {
  TRecordingWindow detached("detached");
  auto* child = new TRecordingWindow("child");
  detached.AddChild(child, true);
  // With no modal above it, the child has no clock and no task list to join, so the answer is
  // null. ScheduleAnimation has to cope with that and log instead.
  EXPECT_EQ(child->GetAnimTask(), nullptr);
  child->ScheduleAnimation(10, TAnimTask::kOnce);
  EXPECT_TRUE(log_.Mentions("has no modal window to run its animation task"));
}

// The two pointers are null until PushDialog runs and are not reset when their windows are
// deleted. From then on a test may use them as addresses to compare or look up, but must not read
// through them.
class WindowLifetimeTest : public WindowTest {
 protected:
  // A full-screen modal with a panel holding a tracked window, an animated window and an opaque picture
  // that covers the modal.
  TRecordingModal* PushDialog() {
    auto* dialog = new TRecordingModal("dialog");
    manager_.PushModal(dialog);
    panel_ = Add(dialog, "panel", TRect(0, 0, 800, 600));
    auto* tracked = Add(panel_, "tracked", TRect(0, 0, 10, 10));
    tracked->TrackMouseLeave(true);
    auto* animated = Add(panel_, "animated", TRect(0, 0, 10, 10));
    animated->ScheduleAnimation(10, TAnimTask::kFromNow);
    picture_ = new TRecordingWindow("picture");
    // Flag and size are set while the picture is still detached, so AddChild is the step at which
    // it begins to cover the modal.
    picture_->SetFlags(picture_->GetFlags() | kWindowOpaque);
    picture_->SetSize(800, 600);
    panel_->AddChild(picture_, true);
    return dialog;
  }

  TRecordingWindow* panel_ = nullptr;
  TRecordingWindow* picture_ = nullptr;
};

TEST_F(WindowLifetimeTest, AnOpaquePictureMakesItsModalOpaqueUntilItGoes) {
  TRecordingModal* dialog = PushDialog();
  EXPECT_TRUE(dialog->IsCoveredBy(picture_));
  EXPECT_NE(dialog->GetFlags() & kWindowOpaque, 0u);
  // Hiding it, shrinking it and taking it out each uncover the modal.
  picture_->SetFlags(picture_->GetFlags() & ~kWindowOpaque);
  EXPECT_EQ(dialog->GetFlags() & kWindowOpaque, 0u);
  picture_->SetFlags(picture_->GetFlags() | kWindowOpaque);
  EXPECT_NE(dialog->GetFlags() & kWindowOpaque, 0u);
  picture_->SetFlags(picture_->GetFlags() & ~kWindowVisible);
  EXPECT_EQ(dialog->GetFlags() & kWindowOpaque, 0u);
  picture_->SetFlags(picture_->GetFlags() | kWindowVisible);
  EXPECT_NE(dialog->GetFlags() & kWindowOpaque, 0u);
  // One column short of 800 is enough to uncover the modal.
  picture_->SetSize(799, 600);
  EXPECT_EQ(dialog->GetFlags() & kWindowOpaque, 0u);
  // Back at full size the picture covers again, so the next check is decided by RemoveChild alone.
  picture_->SetSize(800, 600);
  panel_->RemoveChild(picture_);
  EXPECT_EQ(dialog->GetFlags() & kWindowOpaque, 0u);
  // Out of the tree, the picture no longer goes with its panel, so the test has to hand it over
  // for deletion itself.
  manager_.SafeDestroyWindow(picture_);
}

TEST_F(WindowLifetimeTest, DestroyingADetachedPanelUncoversItsFormerModal) {
  TRecordingModal* dialog = PushDialog();
  dialog->RemoveChild(panel_);
  // The picture still covers: only the panel left the modal.
  EXPECT_TRUE(dialog->IsCoveredBy(picture_));
  // The tracked, animated and picture windows go with the panel, but the dialog is no longer above
  // them. What they left with it has to be undone without climbing the parents to find it.
  manager_.SafeDestroyWindow(panel_);
  manager_.DestroyPendingWindows();
  EXPECT_FALSE(dialog->IsCoveredBy(picture_));
  EXPECT_EQ(dialog->GetFlags() & kWindowOpaque, 0u);
  EXPECT_TRUE(dialog->GetMouseLeaveList().IsEmpty());
  // 20 is more than the animation's delay of 10, so the task left behind comes due, has no window
  // any more and ends.
  clock_.Advance(20);
  dialog->RunTasks(TTask::kUpdatePass);
  EXPECT_TRUE(dialog->GetTasks().IsEmpty());
}

TEST_F(WindowLifetimeTest, DeletingAModalLeavesTheLayerBelowWhole) {
  TRecordingModal* dialog = PushDialog();
  // The covered dialog covers the root in turn.
  EXPECT_TRUE(root_->IsCoveredBy(dialog));
  manager_.PopModal();
  manager_.DestroyPendingWindows();
  EXPECT_EQ(std::count(WindowEvents().begin(), WindowEvents().end(), "dialog:deleted"), 1);
  EXPECT_FALSE(root_->IsCoveredBy(dialog));
  EXPECT_EQ(script_.GetCurrentParent(), root_);
  clock_.Advance(20);
  root_->RunTasks(TTask::kUpdatePass);
  TRenderer* renderer = TRenderer::GetInstance();
  // This clip rectangle is not popped; destroying the renderer's instance at the end discards it,
  // so it does not leak into a later test.
  renderer->PushClipRect(TRect(0, 0, 800, 600));
  EXPECT_TRUE(root_->DrawTree(0));
  TRenderer::DestroyInstance();
}

TEST_F(WindowLifetimeTest, DeletingAWindowDirectlyDetachesItAndForgetsItEverywhere) {
  TRecordingModal* dialog = PushDialog();
  TWindow* tracked = panel_->FindChildWindow("tracked", 1);
  // Both windows are on the script's parent stack when they die. Their entries turn null instead
  // of being removed, so later pops still match their pushes; with removal, an older entry would
  // become the current parent.
  script_.PushParent(panel_);
  script_.PushParent(tracked);
  // A plain delete skips the queue and finds the panel still attached, so the destruction itself
  // has to unlink it from the dialog and from the holders checked below.
  delete panel_;
  EXPECT_TRUE(dialog->GetChildren().IsEmpty());
  EXPECT_TRUE(dialog->GetMouseLeaveList().IsEmpty());
  EXPECT_FALSE(dialog->IsCoveredBy(picture_));
  // The script's parent stack keeps its depth.
  EXPECT_EQ(script_.GetCurrentParent(), nullptr);
  clock_.Advance(20);
  dialog->RunTasks(TTask::kUpdatePass);
  EXPECT_TRUE(dialog->GetTasks().IsEmpty());
  // A modal deleted with its subtree while still stacked leaves the stack.
  manager_.PopModal();
  manager_.DestroyPendingWindows();
  auto* stacked = new TRecordingModal("stacked");
  manager_.PushModal(stacked);
  Add(stacked, "inside")->TrackMouseLeave(true);
  // RemoveChild undoes the parent link but leaves the modal on the manager's stack, so deleting it
  // has to take it off there.
  root_->RemoveChild(stacked);
  delete stacked;
  EXPECT_EQ(manager_.GetTopModal(), root_);
}

TEST_F(WindowLifetimeTest, RootDeletedWithItsLayers) {
  PushDialog();
  manager_.PopModal();
  // The second pop takes the root itself, so both layers wait in the queue together before either
  // is deleted.
  manager_.PopModal();
  manager_.DestroyPendingWindows();
  EXPECT_EQ(manager_.GetRootWindow(), nullptr);
  EXPECT_EQ(manager_.GetTopModal(), nullptr);
}

// Key and character events are built with it too; it sets the type and the position and leaves the
// other fields as constructed.
TSystemEvent PointerEvent(int type, int x, int y) {
  TSystemEvent event;
  event.type = type;
  event.x = x;
  event.y = y;
  return event;
}

TEST_F(WindowLifetimeTest, EveryHolderForgetsADestroyedWindow) {
  TRecordingModal* dialog = PushDialog();
  TWindow* tracked = panel_->FindChildWindow("tracked", 1);
  auto* focus = Add(dialog, "focus", TRect(0, 0, 10, 10));
  auto* defaultFocus = Add(dialog, "default", TRect(0, 0, 10, 10));
  auto* target = Add(dialog, "target", TRect(0, 0, 10, 10));
  auto* overlay = new TRecordingWindow("overlay");
  manager_.AddOverlayWindow(overlay);
  manager_.SetFocus(focus);
  dialog->SetDefaultFocus(defaultFocus);
  // The message is still queued when its target is deleted, so it has to lose that target. Without
  // one it goes to the focus, by then the dialog, which gives "dialog:message aimed" below.
  manager_.PostMessage(new TMessage(kGeneric, "aimed", target));
  // Deleted directly, each: the focus, a tracked window, the default focus, an overlay, a message target.
  for (TWindow* window : std::vector<TWindow*>{focus, tracked, defaultFocus, target, overlay}) delete window;
  // The focus went to the layer that held it, and stayed there when the default focus went too.
  EXPECT_EQ(manager_.GetFocus(), dialog);
  EXPECT_EQ(dialog->GetDefaultFocus(), nullptr);
  EXPECT_TRUE(manager_.GetOverlays().empty());
  EXPECT_FALSE(dialog->IsTrackingMouseLeave(tracked));
  // Routing, delivery and drawing touch none of them (the sanitizers watch).
  dialog->handles = {"message"};
  manager_.ProcessMessages();
  EXPECT_EQ(WindowEvents().back(), "dialog:message aimed");
  // The point 5,5 lies inside the 10 by 10 rectangles the deleted windows had, so a stale entry
  // would be hit here.
  for (int type : {kEventMouseMove, kEventLeftButtonDown, kEventLeftButtonUp, kEventMouseLeave, kEventKeyDown, kEventChar}) {
    manager_.HandleEvent(PointerEvent(type, 5, 5));
  }
  TRenderer* renderer = TRenderer::GetInstance();
  renderer->PushClipRect(TRect(0, 0, 800, 600));
  EXPECT_TRUE(dialog->DrawTree(0));
  TRenderer::DestroyInstance();
}

TEST_F(WindowLifetimeTest, AFocusQueuedForDestructionIsForgottenWhenItGoes) {
  TRecordingModal* dialog = PushDialog();
  manager_.SetFocus(panel_);
  dialog->SetDefaultFocus(panel_);
  manager_.PopModal();
  // The popped modal waits for deletion; its default focus goes first.
  EXPECT_EQ(manager_.GetFocus(), root_);
  manager_.SetFocus(panel_);
  manager_.DestroyPendingWindows();
  // A focus deleted under a living modal falls back to that modal. Here the dialog goes as well,
  // so the focus ends as null and does not move to the root.
  EXPECT_EQ(manager_.GetFocus(), nullptr);
  manager_.HandleEvent(PointerEvent(kEventKeyDown, 0, 0));
}

TEST_F(WindowLifetimeTest, AMessageHandedToLuaAndPostedAgainAfterItsWindowDiedGoesToTheFocus) {
  TRecordingModal* dialog = PushDialog();
  auto* focus = Add(dialog, "focus", TRect(0, 0, 10, 10));
  focus->handles = {"message"};
  manager_.SetFocus(focus);
  lua_State* L = script_.GetLuaState();
  // Handing the message to Lua drops its target, so the kept userdata holds no pointer to the
  // panel deleted below. The global keeps the collector from taking it meanwhile.
  PushMessageUserdata(L, new TMessage(kButtonPress, "pressed", panel_));
  lua_setglobal(L, "kept");
  dialog->RemoveChild(panel_);
  manager_.SafeDestroyWindow(panel_);
  manager_.DestroyPendingWindows();
  lua_getglobal(L, "kept");
  // The wrapper takes the message from the top of the Lua stack, so lua_getglobal has to come
  // right before it.
  manager_.PostMessage(new TLuaMessageWrapper(L));
  manager_.ProcessMessages();
  EXPECT_EQ(WindowEvents().back(), "focus:message pressed");
}

using WindowModalStackTest = WindowTest;

TEST_F(WindowModalStackTest, DoPopModalPopsDownToTheModalNamedOrIdentified) {
  auto push = [this](const char* name) {
    auto* modal = new TRecordingModal(name);
    manager_.PushModal(modal);
    return modal;
  };
  TRecordingModal* a = push("a");
  push("b");
  // An unknown name pops nothing but starts the top modal's clock.
  a->GetClock()->Pause();
  manager_.DoPopModal("nobody");
  EXPECT_EQ(manager_.GetTopModal()->GetName(), "b");
  EXPECT_FALSE(manager_.GetTopModal()->GetClock()->IsPaused());
  // The second from the top: both go, and the layer below runs again.
  RunLua("DoPopModal('a')");
  EXPECT_EQ(manager_.GetTopModal(), root_);
  EXPECT_FALSE(root_->GetClock()->IsPaused());
  // By id, as a close message names it.
  TRecordingModal* c = push("c");
  push("d");
  manager_.DoPopModal(c->GetId());
  EXPECT_EQ(manager_.GetTopModal(), root_);
  manager_.DestroyPendingWindows();
  // No deletions ran between the pops, so the layers of both DoPopModal calls shared one queue; a
  // count of 1 shows that none was lost or queued twice.
  for (const char* name : {"a", "b", "c", "d"}) {
    EXPECT_EQ(std::count(WindowEvents().begin(), WindowEvents().end(), std::string(name) + ":deleted"), 1) << name;
  }
}

TEST_F(WindowModalStackTest, APoppedLayerHandsTheFocusDownButLeavesItsClockPaused) {
  auto* a = new TRecordingModal("a");
  manager_.PushModal(a);
  auto* inside = Add(a, "inside");
  auto* b = new TRecordingModal("b");
  manager_.PushModal(b);
  EXPECT_EQ(manager_.GetFocus(), b);
  EXPECT_TRUE(a->GetClock()->IsPaused());
  manager_.PopModal();
  EXPECT_EQ(manager_.GetFocus(), a);
  // Here PopModal differs from DoPopModal, which also restarts the uncovered layer's clock. Code
  // that calls PopModal directly has to start it.
  EXPECT_TRUE(a->GetClock()->IsPaused());
  // A modal with a default focus passes the focus on.
  a->SetDefaultFocus(inside);
  manager_.SetFocus(a);
  EXPECT_EQ(manager_.GetFocus(), inside);
}

TEST_F(WindowModalStackTest, AStackedModalIsNotDestroyedButThroughPopModal) {
  auto* a = new TRecordingModal("a");
  manager_.PushModal(a);
  Add(root_, "panel");
  root_->RemoveChild(a);
  // The manager's stack decides, not the parent link: a is detached but still stacked, so the
  // request is refused and a stays alive for the AddChild below.
  manager_.SafeDestroyWindow(a);
  EXPECT_TRUE(log_.Mentions("ERROR: SafeDestroyWindow refuses"));
  // Deleting the root's children takes the panel but leaves the stacked layer.
  root_->AddChild(a, false);
  root_->DeleteChildren();
  manager_.DestroyPendingWindows();
  EXPECT_EQ(WindowEvents(), Names{"panel:deleted"});
  EXPECT_EQ(manager_.GetTopModal(), a);
  EXPECT_EQ(a->GetParent(), root_);
}

}  // namespace
}  // namespace TS50
