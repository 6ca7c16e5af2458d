/*
 * Carries a change down a window subtree by recursion. Each Visit picks its case by trying
 * WindowCast against the kinds of window, acts on the match and, for kinds whose children count
 * too, walks those with a fresh visitor of the same type and value.
 */
#include "game/game_window_visitors.h"


#include "core/window/button.h"
#include "core/window/image.h"
#include "core/window/text.h"
#include "core/window/window.h"
#include "game/game_item.h"
#include "game/game_window.h"

namespace TS50 {

bool SetGameWindow::Visit(TWindow* window) {
  if (GameItem* item = WindowCast<GameItem>(window)) {
    item->SetGameWindow(gameWindow_);
  } else {
    SetGameWindow inner(gameWindow_);
    window->WalkChildren(inner, false);
  }
  return true;
}

bool OnChildEnter::Visit(TWindow* window) {
  if (GameItem* item = WindowCast<GameItem>(window)) {
    if (item->IsListening()) item->OnMouseEnter();
    // Stands outside the listening test so that an item with listening off still has its hover
    // carried over, and after OnMouseEnter, which needs the past hover as it was.
    item->EndEnterPass();
  } else if (!window->GetChildren().IsEmpty()) {
    OnChildEnter inner;
    window->WalkChildren(inner, false);
  }
  return true;
}

bool OnChildLeave::Visit(TWindow* window) {
  if (GameItem* item = WindowCast<GameItem>(window)) {
    if (item->IsListening()) item->OnMouseLeave();
  } else if (!window->GetChildren().IsEmpty()) {
    OnChildLeave inner;
    window->WalkChildren(inner, false);
  }
  return true;
}

bool TWindowFader::Visit(TWindow* window) {
  // Stays false for a text and for kinds not tested below, so the descent ends there.
  bool recurse = false;
  if (TText* text = WindowCast<TText>(window)) {
    text->SetAlpha(alpha_);
  } else if (TImage* image = WindowCast<TImage>(window)) {
    image->SetAlpha(alpha_);
    recurse = true;
  } else if (WindowCast<TButton>(window) != nullptr) {
    recurse = true;
  } else if (GameItem* item = WindowCast<GameItem>(window)) {
    // Read back first so that red, green and blue survive the change of alpha.
    TColor color = item->GetColor();
    color.a = alpha_;
    item->SetColor(color);
    recurse = true;
  }
  if (recurse) {
    TWindowFader inner(alpha_);
    window->WalkChildren(inner, false);
  }
  return true;
}

bool WindowDepthSpider::Visit(TWindow* window) {
  // These move as one piece; their own children are not walked.
  if (WindowCast<TText>(window) != nullptr || WindowCast<TImage>(window) != nullptr ||
      WindowCast<GameItem>(window) != nullptr) {
    window->Reorder(order_, nullptr);
  } else if (WindowCast<TButton>(window) != nullptr) {
    WindowDepthSpider inner(order_);
    window->WalkChildren(inner, false);
  }
  return true;
}

}  // namespace TS50
