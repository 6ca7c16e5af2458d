// The game's window visitors that scripts run over subtrees: fading and reordering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/window/button.h"
#include "core/window/image.h"
#include "core/window/text.h"
#include "game/game_window_visitors.h"
#include "tests/game/play_field_fixture.h"

namespace TS50 {
namespace {

using Names = std::vector<std::string>;

class VisitorsTest : public PlayFieldTest {
 protected:
  template <typename Window>
  Window* Child(TWindow* parent, const char* name) {
    auto* window = new Window;
    window->SetName(name);
    parent->AddChild(window, false);
    return window;
  }
};

TEST_F(VisitorsTest, AFaderSetsTextsPicturesAndItemsButNotButtons) {
  TWindow* box = Child<TWindow>(root_, "box");
  TButton* button = Child<TButton>(box, "button");
  TText* label = Child<TText>(button, "label");
  TImage* face = Child<TImage>(button, "face");
  TText* nested = Child<TText>(Child<TWindow>(box, "plain"), "nested");
  GameItem* gem = Child<GameItem>(box, "gem");
  gem->SetColor(TColor(1, 0.5f, 0.25f, 1));
  TText* tag = Child<TText>(gem, "tag");
  TImage* picture = Child<TImage>(box, "picture");
  TText* under = Child<TText>(picture, "under");
  TText* text = Child<TText>(box, "text");
  TText* inText = Child<TText>(text, "in text");

  TWindowFader fader(0.25f);
  box->WalkChildren(fader, false);
  for (TText* faded : {label, tag, under, text}) EXPECT_EQ(faded->GetAlpha(), 0.25f) << faded->GetName().CStr();
  for (TImage* faded : {face, picture}) EXPECT_EQ(faded->GetAlpha(), 0.25f) << faded->GetName().CStr();
  EXPECT_EQ(gem->GetColor(), TColor(1, 0.5f, 0.25f, 0.25f));
  // Windows of other kinds stop the fade; a text's own children are not visited.
  EXPECT_EQ(nested->GetAlpha(), 1.0f);
  EXPECT_EQ(inText->GetAlpha(), 1.0f);

  // The fade applied to a button itself reaches its children only.
  TWindowFader back(0.75f);
  back.Visit(button);
  EXPECT_EQ(label->GetAlpha(), 0.75f);
  EXPECT_EQ(face->GetAlpha(), 0.75f);
  EXPECT_EQ(text->GetAlpha(), 0.25f);
}

TEST_F(VisitorsTest, DepthOrdersVisitEachChildOnceAndEnd) {
  struct TCase {
    int order;
    Names children;  // front first, from picture a, picture b, plain window c
  };
  const TCase cases[] = {
      {0, {"c", "a", "b"}}, {1, {"b", "a", "c"}}, {2, {"b", "a", "c"}}, {3, {"a", "b", "c"}}, {7, {"a", "b", "c"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.order);
    for (TWindow* parent : {static_cast<TWindow*>(new TWindow), static_cast<TWindow*>(new TButton)}) {
      parent->SetName("parent");
      root_->AddChild(parent, false);
      Child<TWindow>(parent, "c");
      Child<TImage>(parent, "b");
      Child<TImage>(parent, "a");
      WindowDepthSpider spider(c.order);
      if (parent->IsKindOf(TButton::ClassId())) {
        spider.Visit(parent);  // a button passes the visit on to its children and stays where it is
      } else {
        parent->WalkChildren(spider, false);
      }
      EXPECT_EQ(ChildNames(parent), c.children) << parent->GetClassName();
      root_->RemoveChild(parent);
      manager_.SafeDestroyWindow(parent);
      manager_.DestroyPendingWindows();
    }
  }
  // Moving to the front or one place forward, the window's own walk gives the same.
  for (int order : {1, 2}) {
    TWindow* parent = Child<TWindow>(root_, "parent");
    Child<GameItem>(parent, "b");
    Child<TText>(parent, "a");
    WindowDepthSpider spider(order);
    parent->WalkChildren(spider, false);
    EXPECT_EQ(ChildNames(parent), (Names{"b", "a"})) << order;
  }
}

}  // namespace
}  // namespace TS50
