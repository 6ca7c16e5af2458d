// Layout from the description keys "x", "y", "w", "h" and "align".
#include <gtest/gtest.h>

#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

class WindowLayoutTest : public WindowTest {
 protected:
  // A window laid out in an 800 x 600 parent by the description, in the passes asked for.
  TRect LayOut(const std::string& description, bool firstPass, bool secondPass, int parentWidth = 800) {
    auto* parent = Add(root_, "parent", TRect(0, 0, parentWidth, 600));
    auto* window = Add(parent, "window");
    auto table = Lua(description);
    TWindowStyle style(table.get());
    if (firstPass) window->ApplyLayout(style, false);
    if (secondPass) window->ApplyLayout(style, true);
    return window->GetRect();
  }
};

TEST_F(WindowLayoutTest, CodedCoordinatesResolveAgainstTheParent) {
  struct Case {
    const char* description;
    int left, width;
  } cases[] = {
      {"{ x = 10, w = 100 }", 10, 100},
      {"{ x = 80000, w = 200 }", 300, 200},
      {"{ x = 80010, w = 200 }", 310, 200},
      {"{ x = 160000 - 10, w = 100, align = 2 }", 690, 100},
      {"{ x = 160000 - 10, w = 100 }", 790, 100},
      {"{ x = 400, w = 100, align = 1 }", 350, 100},
      {"{ x = 20, w = 160000 - 20 }", 20, 760},
      {"{ x = 80000, w = 160000 - 40 }", 20, 760},
      {"{ x = 80000 - 10, w = 160000 - 40 }", 20, 740},
      {"{ x = 160000 - 100, w = 160000 - 10 }", 700, 90},
      {"{ x = 300, w = -100 }", 200, 100},
      {"{ x = 80000, w = -100 }", 250, 100},
      {"{ x = 80000, w = -(160000 - 40) }", 20, 760},
      {"{ x = 5, w = 50, align = -1 }", 5, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const TRect rect = LayOut(c.description, true, false);
    EXPECT_EQ(rect.left, c.left);
    EXPECT_EQ(rect.Width(), c.width);
  }
}

TEST_F(WindowLayoutTest, TheVerticalAxisUsesItsOwnKeysAndBits) {
  const TRect rect = LayOut("{ x = 80000, y = 160000, w = 100, h = 50, align = 8 + 1 }", true, false);
  // A centre-coded x is the centred left edge whatever the align bit says; y names the bottom edge.
  EXPECT_EQ(rect, TRect(350, 550, 450, 600));
}

TEST_F(WindowLayoutTest, AnEmptyCentredWindowIsPlacedOnceFitted) {
  auto* window = Add(root_, "window");
  Add(window, "child", TRect(0, 0, 200, 100));
  RunLua("kCenter = 80000");
  auto table = Lua("{ x = kCenter, y = kCenter, fit = true }");
  TWindowStyle style(table.get());
  window->SetFlags(window->GetFlags() | kWindowInitPending | kWindowPostInitPending);
  window->Init(style);
  EXPECT_EQ(window->GetRect(), TRect(0, 0, 0, 0));
  window->PostChildrenInit(style);
  EXPECT_EQ(window->GetRect(), TRect(300, 250, 500, 350));
  EXPECT_EQ(window->GetFlags() & (kWindowInitPending | kWindowPostInitPending), 0u);
  EXPECT_TRUE(log_.Texts().empty());
  // A second run of the phase is reported.
  window->PostChildrenInit(style);
  EXPECT_TRUE(log_.Mentions("::PostChildrenInit()"));
}

TEST_F(WindowLayoutTest, AWindowKeepsWhatItHasAlready) {
  // A parent of width 0 leaves every dependent coordinate alone.
  EXPECT_EQ(LayOut("{ x = 80000, w = 100, y = 7, h = 8 }", true, true, 0), TRect(0, 7, 0, 15));
  EXPECT_EQ(LayOut("{ x = 10, w = 160000 }", true, true, 0), TRect(0, 0, 0, 0));
  EXPECT_EQ(LayOut("{ x = 10, w = 100 }", true, true, 0), TRect(10, 0, 110, 0));
  // A left edge that is not 0 stays in both passes.
  auto* window = Add(root_, "window", TRect(40, 0, 40, 0));
  auto table = Lua("{ x = 80000, w = 100, name = 'named' }");
  TWindowStyle style(table.get());
  window->Init(style);
  window->PostChildrenInit(style);
  EXPECT_EQ(window->GetRect(), TRect(40, 0, 140, 0));
  EXPECT_EQ(window->GetName(), "named");
}

TEST_F(WindowLayoutTest, AFarCodedNegativeSizeFromAPlainPositionIsLeftAlone) {
  EXPECT_EQ(LayOut("{ x = 20, w = -(160000 - 20), y = 5, h = 6 }", true, true), TRect(0, 5, 0, 11));
  EXPECT_TRUE(log_.Mentions("has no meaning; axis left as it is"));
}

TEST(WindowLayoutAxis, ExtremeValuesStayInRange) {
  int pos = 2147483647;
  int size = -2147483647 - 1;
  ApplyLayoutAxis(pos, size, 2147483647, true, false);
  pos = -2147483647 - 1;
  size = 2147483647;
  EXPECT_TRUE(ApplyLayoutAxis(pos, size, -2147483647 - 1, false, true));
  // Without a parent the codes stay.
  pos = 80000;
  size = 100;
  EXPECT_TRUE(ApplyLayoutAxis(pos, size, std::nullopt, false, false));
  EXPECT_EQ(pos, 80000);
}

}  // namespace
}  // namespace TS50
