#include "sys/window/pointer_mapping.h"

#include <gtest/gtest.h>

namespace TS50::winfw {
namespace {

// The sample game's 1024 x 768 picture as a window shows it, and full screen on larger screens.
constexpr PictureView kWindow{1024, 768, 1024, 768, 1024, 768};
constexpr PictureView kLetterboxed{1280, 1024, 1024, 819, 1024, 768};  // 25 rows of band above
constexpr PictureView kStretched{1280, 1024, 1024, 768, 1024, 768};
constexpr PictureView kWideLetterboxed{1600, 900, 1365, 768, 1024, 768};  // 170 columns of band left
constexpr PictureView kSmallScreen{800, 600, 1024, 768, 1024, 768};

// A pointer moved from one view to another lands over the picture's pixel it was over.
TEST(PointerMapping, APointerOverThePictureKeepsItsPixelAcrossAModeChange) {
  struct Case {
    const char* name;
    PictureView from;
    int x, y;
    PictureView to;
    PicturePixel pixel;  // under the pointer before
    PicturePixel placed;  // the window's pixel after
  };
  const Case cases[] = {
      {"window to letterboxed full screen (the Menu button)", kWindow, 949, 28, kLetterboxed, {949, 28}, {1186, 66}},
      {"letterboxed full screen to window", kLetterboxed, 1187, 67, kWindow, {950, 28}, {950, 28}},
      {"window to stretched full screen", kWindow, 949, 28, kStretched, {949, 28}, {1186, 38}},
      {"stretched to letterboxed", kStretched, 1186, 38, kLetterboxed, {949, 28}, {1186, 66}},
      {"wide screen, bands at the sides", kWideLetterboxed, 800, 450, kWindow, {512, 384}, {512, 384}},
      {"onto a smaller screen", kWindow, 1023, 767, kSmallScreen, {1023, 767}, {799, 599}},
  };
  for (const Case& c : cases) {
    PicturePixel pixel;
    ASSERT_TRUE(PicturePixelUnder(c.from, c.x, c.y, &pixel)) << c.name;
    EXPECT_EQ(pixel, c.pixel) << c.name;
    EXPECT_EQ(WindowPixelOverPicture(c.to, pixel), c.placed) << c.name;
  }
}

// Every pixel of the picture, placed in a window at least as large as it, is the one under the pointer
// there: the placing is the input's mapping turned round.
TEST(PointerMapping, EveryPicturePixelPlacedIsThePixelUnderThePointer) {
  for (const PictureView& view : {kWindow, kLetterboxed, kStretched, kWideLetterboxed}) {
    int wrong = 0;
    for (int y = 0; y < 768; ++y) {
      for (int x = 0; x < 1024; ++x) {
        const PicturePixel placed = WindowPixelOverPicture(view, PicturePixel{x, y});
        PicturePixel under;
        if (!PicturePixelUnder(view, placed.x, placed.y, &under) || under != PicturePixel{x, y}) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << view.windowWidth << "x" << view.windowHeight << " showing " << view.clientWidth << "x"
                        << view.clientHeight;
  }
}

TEST(PointerMapping, ThePointerOffThePictureIsOverNoPixel) {
  struct Case {
    const char* name;
    PictureView view;
    int x, y;
  };
  const Case cases[] = {
      {"the band above a letterboxed picture", kLetterboxed, 640, 10},
      {"the band below it", kLetterboxed, 640, 1020},
      {"the band left of a wide screen's", kWideLetterboxed, 100, 450},
      {"left of the window", kWindow, -1, 5},
      {"right of the window", kWindow, 1024, 5},
      {"below the window", kWindow, 5, 768},
  };
  for (const Case& c : cases) {
    PicturePixel pixel{-7, -7};
    EXPECT_FALSE(PicturePixelUnder(c.view, c.x, c.y, &pixel)) << c.name;
    EXPECT_EQ(pixel, (PicturePixel{-7, -7})) << c.name;
  }
}

}  // namespace
}  // namespace TS50::winfw
