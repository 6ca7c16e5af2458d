// The window manager's destroyed-window listeners: how higher layers forget windows as they die.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

std::vector<const TWindow*> gFirstHeard;
std::vector<const TWindow*> gSecondHeard;

void FirstListener(TWindow* window) { gFirstHeard.push_back(window); }
void SecondListener(TWindow* window) { gSecondHeard.push_back(window); }
// Removes itself on the first window it hears of.
void OnceListener(TWindow* window) {
  gSecondHeard.push_back(window);
  TWindowManager::GetInstance()->RemoveDestroyedListener(&OnceListener);
}

class DestroyedListenerTest : public WindowTest {
 protected:
  DestroyedListenerTest() {
    gFirstHeard.clear();
    gSecondHeard.clear();
  }
  void Destroy(TWindow* window) {
    window->GetParent()->RemoveChild(window);
    manager_.SafeDestroyWindow(window);
    manager_.DestroyPendingWindows();
  }
};

TEST_F(DestroyedListenerTest, EveryDyingWindowReachesEachListenerOnce) {
  manager_.AddDestroyedListener(&FirstListener);
  manager_.AddDestroyedListener(&FirstListener);
  manager_.AddDestroyedListener(&SecondListener);
  auto* alone = Add(root_, "alone");
  Destroy(alone);
  EXPECT_EQ(gFirstHeard, (std::vector<const TWindow*>{alone}));
  EXPECT_EQ(gSecondHeard, gFirstHeard);

  // A subtree: each window once, the parent last (a destructor deletes the children before it tells).
  gFirstHeard.clear();
  auto* parent = Add(root_, "parent");
  auto* front = Add(parent, "front");
  auto* back = Add(parent, "back");
  auto* grandchild = Add(back, "grandchild");
  Destroy(parent);
  ASSERT_EQ(gFirstHeard.size(), 4u);
  for (const TWindow* window : {static_cast<TWindow*>(parent), static_cast<TWindow*>(front),
                                static_cast<TWindow*>(back), static_cast<TWindow*>(grandchild)}) {
    EXPECT_EQ(std::count(gFirstHeard.begin(), gFirstHeard.end(), window), 1);
  }
  EXPECT_EQ(gFirstHeard.back(), parent);

  // A removed listener hears nothing more; removing one never added changes nothing.
  manager_.RemoveDestroyedListener(&FirstListener);
  manager_.RemoveDestroyedListener(&OnceListener);
  gFirstHeard.clear();
  gSecondHeard.clear();
  auto* late = Add(root_, "late");
  Destroy(late);
  EXPECT_TRUE(gFirstHeard.empty());
  EXPECT_EQ(gSecondHeard, (std::vector<const TWindow*>{late}));
  manager_.RemoveDestroyedListener(&SecondListener);
}

TEST_F(DestroyedListenerTest, AListenerMayRemoveItselfWhileItIsTold) {
  manager_.AddDestroyedListener(&OnceListener);
  manager_.AddDestroyedListener(&FirstListener);
  auto* first = Add(root_, "first");
  auto* second = Add(root_, "second");
  Destroy(first);
  Destroy(second);
  EXPECT_EQ(gSecondHeard, (std::vector<const TWindow*>{first}));
  EXPECT_EQ(gFirstHeard, (std::vector<const TWindow*>{first, second}));
  manager_.RemoveDestroyedListener(&FirstListener);
}

}  // namespace
}  // namespace TS50
