// The visitors the game runs over window subtrees (TWindow::WalkChildren): telling items their play
// field, the pointer's leave and enter passes over a play field's items, fading a subtree and moving
// a subtree's pictures and texts in depth. Every Visit goes on with the walk. Main thread only.
#pragma once

#include "core/window/window_spider.h"

namespace TS50 {

class TGameWindow;
class TWindow;

// Items below the walked window get the play field; an item's own children are not visited.
class SetGameWindow : public TWindowSpider {
 public:
  explicit SetGameWindow(TGameWindow* gameWindow) : gameWindow_(gameWindow) {}
  bool Visit(TWindow* window) override;

 private:
  TGameWindow* gameWindow_;
};

// The enter pass: each listening item checks whether the pointer entered it; every item's hover then
// becomes its past hover. Items inside items are not visited.
class OnChildEnter : public TWindowSpider {
 public:
  bool Visit(TWindow* window) override;
};

// The leave pass: each listening item checks whether the pointer left it.
class OnChildLeave : public TWindowSpider {
 public:
  bool Visit(TWindow* window) override;
};

// Sets the alpha of texts, pictures and items; a button's children fade, the button does not.
class TWindowFader : public TWindowSpider {
 public:
  explicit TWindowFader(float alpha) : alpha_(alpha) {}
  bool Visit(TWindow* window) override;

 private:
  float alpha_;
};

// Reorders texts, pictures and items among their siblings by a TWindowReorder code 0 to 3; a button's
// children move, the button does not. TWindow::WalkChildren visits the children as they stood when the
// walk began, each once, so moving them on the way cannot make it meet one again.
class WindowDepthSpider : public TWindowSpider {
 public:
  explicit WindowDepthSpider(int order) : order_(order) {}
  bool Visit(TWindow* window) override;

 private:
  int order_;
};

}  // namespace TS50
