// Pictures scaled beyond reason: sizes never overflow, whatever the scale a description or a script gives.
#include <gtest/gtest.h>

#include <climits>

#include "core/base/asset_manager.h"
#include "core/window/button.h"
#include "core/window/image.h"
#include "core/window/slider.h"
#include "tests/core/render/render_test_support.h"
#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

constexpr int kLimit = kWindowCoordLimit;

class WindowScaleTest : public WindowTest {
 protected:
  WindowScaleTest() {
    texture_ = TTestTexture::Make(nullptr, 20, 10, 20, 10, 0);
    assets_.RegisterAsset("p.png", texture_, false);
  }

  TWindow* Find(const char* name) { return manager_.GetTopModal()->FindChildWindow(name, -1); }
  static TPoint Size(const TWindow* window) { return TPoint(window->GetWidth(), window->GetHeight()); }

  TAssetManager assets_;
  std::shared_ptr<TTexture> texture_;
};

TEST_F(WindowScaleTest, ScalesOfEveryKindGiveSizesWithinTheCoordinateLimit) {
  // The texture is 20 x 10. A non-finite scale counts as 1; sizes and edges saturate at the limit.
  struct TCase {
    const char* scale;
    TRect described;  // a Bitmap described at x = -20
    TRect set;        // a Bitmap described at x = -20 without a scale, then given it by SetBitmap
    TPoint button;    // grown to its state images, never below 0
    TPoint thumb;
    TPoint slider;    // 20 x 200 described; as thick as its rail or thumb, or as described when that is 0
  } const cases[] = {
      {"1/0", TRect(-20, 0, 0, 10), TRect(-20, 0, 0, 10), {20, 10}, {20, 10}, {20, 200}},
      {"-1/0", TRect(-20, 0, 0, 10), TRect(-20, 0, 0, 10), {20, 10}, {20, 10}, {20, 200}},
      {"0/0", TRect(-20, 0, 0, 10), TRect(-20, 0, 0, 10), {20, 10}, {20, 10}, {20, 200}},
      {"1e30", TRect(-20, 0, kLimit - 20, kLimit), TRect(-20, 0, kLimit - 20, kLimit), {kLimit, kLimit},
       {kLimit, kLimit}, {kLimit, 200}},
      // A negative size leaves the described position alone (the layout gives it no meaning).
      {"-1e30", TRect(0, 0, -kLimit, -kLimit), TRect(-20, 0, -kLimit, -kLimit), {0, 0}, {-kLimit, -kLimit},
       {20, 200}},
      {"0", TRect(-20, 0, -20, 0), TRect(-20, 0, -20, 0), {0, 0}, {0, 0}, {20, 200}},
      {"1", TRect(-20, 0, 0, 10), TRect(-20, 0, 0, 10), {20, 10}, {20, 10}, {20, 200}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.scale);
    const std::string scale = c.scale;
    RunLua("PushModal('scales') MakeDialog { Bitmap { name = 'pic', x = -20, image = 'p.png', scale = " + scale +
           " }, Bitmap { name = 'set', x = -20, image = 'p.png' }, Button { name = 'button', graphics = { 'p.png', "
           "'p.png', 'p.png' }, scale = " +
           scale + " }, Slider { name = 'slider', w = 20, h = 200, sliderimage = 'p.png', railmid = 'p.png', scale = " +
           scale + " } } SetBitmap('set', 'p.png', " + scale + ")");
    EXPECT_EQ(Find("pic")->GetRect(), c.described);
    EXPECT_EQ(Find("set")->GetRect(), c.set);
    EXPECT_EQ(Size(Find("button")), c.button);
    auto* slider = WindowCast<TSlider>(Find("slider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(Size(slider->GetThumb()), c.thumb);
    EXPECT_EQ(Size(slider), c.slider);
    RunLua("DoPopModal('scales')");
    manager_.DestroyPendingWindows();
  }
}

TEST_F(WindowScaleTest, EdgesBeyondTheLimitAreHeldAndReportedOncePerWindow) {
  TRecordingWindow* window = Add(root_, "far", TRect(-20, 5, 0, 15));
  window->SetSize(INT_MAX, INT_MIN);
  EXPECT_EQ(window->GetRect(), TRect(-20, 5, kLimit, -kLimit));
  window->MoveTo(INT_MIN, INT_MAX);
  EXPECT_EQ(window->GetRect().left, -kLimit);
  EXPECT_EQ(window->GetRect().top, kLimit);
  const std::string log = log_.Contents();
  const std::string report = "Warning: window 'far' (TWindow) at (-20, 5) sized 2147483647 x -2147483648: its edges are "
                             "held to +-268435456";
  EXPECT_NE(log.find(report), std::string::npos) << log;
  EXPECT_EQ(log.find("Warning: window 'far'", log.find(report) + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace TS50
