// Visitors over a window's direct children (TWindow::WalkChildren). A visitor that wants the whole
// subtree walks the visited window's children itself. Visitors live on the caller's stack for one walk.
#pragma once

#include <cstdint>

namespace TS50 {

class TModalWindow;
class TWindow;
class TWindowManager;

class TWindowSpider {
 public:
  virtual ~TWindowSpider() = default;
  // False stops the walk at the current level.
  virtual bool Visit(TWindow* window) = 0;
};

// Detaches each child from the parent and queues it for destruction; stacked modal layers stay.
class ChildrenDelete : public TWindowSpider {
 public:
  ChildrenDelete(TWindow* parent, TWindowManager* manager) : parent_(parent), manager_(manager) {}
  bool Visit(TWindow* window) override;

 private:
  TWindow* parent_;
  TWindowManager* manager_;
};

// Tells every window of the subtree that the modal tracks for mouse-leave that the pointer left it.
class TLeaveSpider : public TWindowSpider {
 public:
  explicit TLeaveSpider(TModalWindow* modal) : modal_(modal) {}
  bool Visit(TWindow* window) override;

 private:
  TModalWindow* modal_;
};

// The largest right and bottom edges of the children, starting from the given width and height.
class GetLargest : public TWindowSpider {
 public:
  GetLargest(int width, int height) : largestRight_(width), largestBottom_(height) {}
  bool Visit(TWindow* window) override;
  int GetLargestRight() const { return largestRight_; }
  int GetLargestBottom() const { return largestBottom_; }

 private:
  int largestRight_;
  int largestBottom_;
};

// Tells every window of a popped modal's layer, children before their parent.
class TModalPoppedSpider : public TWindowSpider {
 public:
  bool Visit(TWindow* window) override;
};

// Sets each window's flags to flags AND mask, optionally over the whole subtree.
class TWindowClearFlags : public TWindowSpider {
 public:
  TWindowClearFlags(uint32_t mask, bool recurse) : mask_(mask), recurse_(recurse) {}
  bool Visit(TWindow* window) override;

 private:
  uint32_t mask_;
  bool recurse_;
};

}  // namespace TS50
