// The draw record and the geometry of a textured quad.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/render/draw_params.h"
#include "core/render/null_texture.h"

namespace TS50 {
namespace {

// Checks how a draw record becomes a quad, and how two records combine. QuadCases lists records
// with the corners and texture rectangle expected for a 64 x 32 image, and one test runs them all
// through ComputeQuad. Corners go top-left, top-right, bottom-right, bottom-left for a plain
// image; a flip moves the corners and leaves the texture rectangle as it was. The remaining tests
// cover an image without size and the TDrawParams constructor and Combine.
struct QuadCase {
  const char* what;
  TDrawParams params;
  bool noFlipCentre;
  std::vector<TVec2> corners;
  TVec2 uvMin, uvMax;
};

// A registration point left at (0, 0) puts the image's top-left corner on the origin, so with
// kUseRegistrationPoint the box spans 0 to 64 by 0 to 32.
TDrawParams Params(int32_t flags, TVec2 registration = TVec2(), TRect source = TRect()) {
  TDrawParams params;
  params.flags = flags;
  params.registrationPoint = registration;
  params.sourceRect = source;
  return params;
}

// A 64 x 32 texture.
std::vector<QuadCase> QuadCases() {
  const TVec2 whole[2] = {TVec2(0, 0), TVec2(1, 1)};
  // A registration point of (8, 4) shifts the box to -8..56 by -4..28. The source rectangle (16,
  // 8, 48, 16) is 32 x 8, so its corners lie at 16 and 4 from the centre, and its texture
  // rectangle runs from 16/64 and 8/32 to 48/64 and 16/32. The row with both flips has no
  // kFlipInPlace: there noFlipCentre alone keeps the image in place.
  std::vector<QuadCase> cases = {
      {"centred", Params(0), false, {{-32, -16}, {32, -16}, {32, 16}, {-32, 16}}, whole[0], whole[1]},
      {"flipped horizontally", Params(kFlipHorizontal), false, {{32, -16}, {-32, -16}, {-32, 16}, {32, 16}},
       whole[0], whole[1]},
      // A centred box mirrors onto itself, so both kinds of flip agree.
      {"flipped in place", Params(kFlipHorizontal | kFlipInPlace), false, {{32, -16}, {-32, -16}, {-32, 16}, {32, 16}},
       whole[0], whole[1]},
      {"flipped with no flip centre", Params(kFlipHorizontal), true, {{32, -16}, {-32, -16}, {-32, 16}, {32, 16}},
       whole[0], whole[1]},
      {"flipped vertically", Params(kFlipVertical), false, {{-32, 16}, {32, 16}, {32, -16}, {-32, -16}}, whole[0],
       whole[1]},
      {"registration point", Params(kUseRegistrationPoint, TVec2(8, 4)), false,
       {{-8, -4}, {56, -4}, {56, 28}, {-8, 28}}, whole[0], whole[1]},
      // About the origin the image lands left of it; in place it stays right of it.
      {"registration point flipped about the origin", Params(kUseRegistrationPoint | kFlipHorizontal), false,
       {{0, 0}, {-64, 0}, {-64, 32}, {0, 32}}, whole[0], whole[1]},
      {"registration point flipped in place", Params(kUseRegistrationPoint | kFlipHorizontal | kFlipInPlace), false,
       {{64, 0}, {0, 0}, {0, 32}, {64, 32}}, whole[0], whole[1]},
      {"both flips in place", Params(kUseRegistrationPoint | kFlipHorizontal | kFlipVertical), true,
       {{64, 32}, {0, 32}, {0, 0}, {64, 0}}, whole[0], whole[1]},
      {"source rectangle", Params(kUseSourceRect, TVec2(), TRect(16, 8, 48, 16)), false,
       {{-16, -4}, {16, -4}, {16, 4}, {-16, 4}}, TVec2(0.25f, 0.25f), TVec2(0.75f, 0.5f)},
      // Stored turned: 10 wide and 30 high, the fan starting at the top-right corner.
      {"source rectangle stored turned", Params(kUseSourceRect | kSourceRotated, TVec2(), TRect(10, 20, 40, 30)),
       false, {{5, -15}, {5, 15}, {-5, 15}, {-5, -15}}, TVec2(10.0f / 64, 20.0f / 32), TVec2(40.0f / 64, 30.0f / 32)},
  };
  TDrawParams moved(TVec2(100, 50), 1.0f, 2.0f, 0);
  // The turn is about the image's own centre, although the position is already set. Corner (-32,
  // -16) doubles to (-64, -32), turns to (64, 32) and moves to (164, 82).
  moved.transform.Rotate(std::numbers::pi_v<float>);
  cases.push_back({"scaled, turned half round and moved", moved, false,
                   {{164, 82}, {36, 82}, {36, 18}, {164, 18}}, whole[0], whole[1]});
  return cases;
}

TEST(TextureQuad, CornersAndTextureRectangle) {
  for (const QuadCase& c : QuadCases()) {
    SCOPED_TRACE(c.what);
    TVec2 corners[4];
    TVec2 uv[2];
    ASSERT_TRUE(ComputeQuad(c.params, 64, 32, c.noFlipCentre, corners, uv));
    for (int k = 0; k < 4; ++k) {
      // A tolerance is needed because a half turn by a float pi does not come out exact.
      EXPECT_NEAR(corners[k].x, c.corners[k].x, 1e-4) << "corner " << k;
      EXPECT_NEAR(corners[k].y, c.corners[k].y, 1e-4) << "corner " << k;
    }
    EXPECT_FLOAT_EQ(uv[0].x, c.uvMin.x);
    EXPECT_FLOAT_EQ(uv[0].y, c.uvMin.y);
    EXPECT_FLOAT_EQ(uv[1].x, c.uvMax.x);
    EXPECT_FLOAT_EQ(uv[1].y, c.uvMax.y);
  }
}

TEST(TextureQuad, ATextureWithoutSizeHasNoTextureCoordinates) {
  TVec2 corners[4];
  // Filled with 7 so that the zeros checked below must have been written by ComputeQuad.
  TVec2 uv[2] = {TVec2(7, 7), TVec2(7, 7)};
  EXPECT_FALSE(ComputeQuad(Params(0), 0, 0, false, corners, uv));
  for (const TVec2& point : uv) EXPECT_EQ(point, TVec2());
  // Dividing by a size of zero could give NaN, which must not reach the corners even when the call
  // returns false.
  for (const TVec2& corner : corners) EXPECT_FALSE(std::isnan(corner.x) || std::isnan(corner.y));
  EXPECT_FALSE(TNullTexture::GetInstance()->GetQuad(Params(0), corners, uv));
}

TEST(DrawParams, ConstructorPlacesAndScales) {
  const TDrawParams plain(TVec2(3, 4), 0.5f, 1.0f, kFlipVertical);
  EXPECT_EQ(plain.transform[0], TVec3(1, 0, 0));
  EXPECT_EQ(plain.transform[1], TVec3(0, 1, 0));
  // The last row holds the position, which suits points multiplied from the left. In the scaled
  // record below it is still (3, 4): scaling does not touch it.
  EXPECT_EQ(plain.transform[2], TVec3(3, 4, 1));
  EXPECT_EQ(plain.alpha, 0.5f);
  EXPECT_EQ(plain.flags, kFlipVertical);
  // -1 stands for no blend mode of its own; Combine then takes the parent's.
  EXPECT_EQ(plain.blendMode, -1);
  EXPECT_EQ(plain.color, TColor(1, 1, 1, 1));
  const TDrawParams scaled(TVec2(3, 4), 1.0f, 2.0f, 0);
  EXPECT_EQ(scaled.transform[0], TVec3(2, 0, 0));
  EXPECT_EQ(scaled.transform[1], TVec3(0, 2, 0));
  EXPECT_EQ(scaled.transform[2], TVec3(3, 4, 1));
}

TEST(DrawParams, CombineComposesChildWithParent) {
  TDrawParams child(TVec2(10, 0), 0.5f, 1.0f, kFlipHorizontal | kUseSourceRect);
  child.color = TColor(0.25f, 0.5f, 0.75f, 1.0f);
  child.sourceRect = TRect(1, 2, 3, 4);
  TDrawParams parent(TVec2(100, 200), 0.5f, 2.0f, kFlipHorizontal | kFlipVertical | kFlipInPlace);
  parent.blendMode = 2;
  parent.color = TColor(0, 0, 0, 0);

  const TDrawParams combined = child.Combine(parent);
  // The child's offset is scaled and moved by the parent: child first.
  EXPECT_EQ(TVec2(0, 0) * combined.transform, TVec2(120, 200));
  EXPECT_EQ(combined.alpha, 0.25f);
  // Both records flip horizontally, so those flips cancel. The vertical flip comes from the parent
  // and the source rectangle flag from the child, while the parent's kFlipInPlace is not passed
  // on.
  EXPECT_EQ(combined.flags, kFlipVertical | kUseSourceRect);
  EXPECT_EQ(combined.blendMode, 2);
  // The child's colour is kept as it is; multiplied by the parent's, it would be all zero here.
  // Alpha, in contrast, is multiplied: 0.5 * 0.5 gives 0.25.
  EXPECT_EQ(combined.color, child.color);
  EXPECT_EQ(combined.sourceRect, child.sourceRect);

  // A blend mode set on the child wins over the parent's 2.
  child.blendMode = 4;
  EXPECT_EQ(child.Combine(parent).blendMode, 4);
}

}  // namespace
}  // namespace TS50
