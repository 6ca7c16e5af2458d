// Draw calls with bad counts, indices or vertices: rejected or skipped, never read through.
#include <limits>

#include "sys/video/primitive_counts.h"
#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

// Sends malformed draw calls and bad vertex data to a software device, then compares result codes
// and pixels. There are two kinds of answer: a wrong count, stride, type or index rejects the
// whole call before anything is drawn, while unusable vertex positions leave the call successful
// and cost only the primitives that use them. The count conversions are checked first, without a
// device. The other tests draw on targets of a few pixels, so that coverage can be compared
// exactly, and the state setup, vertex format and clear colour must be in place before each draw.
TEST(DrawValidation, TooFewVerticesMakeNoPrimitive) {
  struct Case {
    D3DPRIMITIVETYPE type;
    std::uint32_t vertices;
    std::uint32_t primitives;
  };
  // Strips and fans need two vertices before the first triangle, so 5 give 3. Plain unsigned
  // subtraction would turn 0 - 2 into a huge count, hence the cases below the minimum. Lists drop
  // an incomplete tail: 7 / 3 = 2. An unknown type gives 0.
  const Case cases[] = {
      {D3DPT_TRIANGLESTRIP, 0, 0}, {D3DPT_TRIANGLESTRIP, 2, 0}, {D3DPT_TRIANGLESTRIP, 3, 1},
      {D3DPT_TRIANGLEFAN, 1, 0},   {D3DPT_TRIANGLEFAN, 5, 3},   {D3DPT_LINESTRIP, 1, 0},
      {D3DPT_LINESTRIP, 2, 1},     {D3DPT_TRIANGLELIST, 2, 0},  {D3DPT_TRIANGLELIST, 7, 2},
      {D3DPT_LINELIST, 3, 1},      {D3DPT_POINTLIST, 4, 4},     {static_cast<D3DPRIMITIVETYPE>(9), 9, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.primitives, PrimitivesForVertices(c.type, c.vertices)) << "type " << c.type << " with " << c.vertices;
  }
  EXPECT_EQ(6u, VerticesForPrimitives(D3DPT_TRIANGLELIST, 2));
  EXPECT_EQ(4u, VerticesForPrimitives(D3DPT_TRIANGLEFAN, 2));
}

TEST(DrawValidation, CountsBeyondTheDeviceLimitAreRejectedUnread) {
  SoftwareAdapterConfig adapter;
  // A low limit lets 1001 be the first count over it. Those triangles would need 3003 vertices,
  // far more than the quad holds, so the count has to be checked before any vertex is read.
  adapter.maxPrimitiveCount = 1000;
  TestDevice device(4, 4, D3DFMT_X8R8G8B8, adapter);
  device.Use2dStates();
  const std::vector<ScreenVertex> quad = ScreenQuad(0, 0, 4, 4, kWhite);
  device->SetFVF(kScreenFvf);
  device->BeginScene();
  // What a negative count computed from too few vertices turns into as an unsigned number.
  EXPECT_EQ(D3DERR_INVALIDCALL,
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(-1), quad.data(), sizeof(ScreenVertex)));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1001, quad.data(), sizeof(ScreenVertex)));
  EXPECT_EQ(D3D_OK, device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0, quad.data(), sizeof(ScreenVertex)));
  // A screen vertex takes 28 bytes: 16 of position, 4 of colour and 8 of texture coordinates. A
  // stride of 20 would make each vertex overlap the next.
  EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), 20)) << "stride too small";
  EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(7), 1, quad.data(), 28));
  device->SetFVF(0);
  EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), 28)) << "no format";
  device->EndScene();
  // The mask drops alpha, which an X8R8G8B8 target does not store meaningfully; any white from the
  // quad would show in the other 24 bits.
  for (std::uint32_t pixel : device.Pixels()) EXPECT_EQ(0u, pixel & 0xFFFFFF);
}

TEST(DrawValidation, IndicesOutsideTheDeclaredVerticesRejectTheWholeCall) {
  TestDevice device(4, 4);
  device.Prepare2d(kBlack);
  const std::vector<ScreenVertex> corners = {
      {0, 0, 0, 1, kWhite, 0, 0}, {4, 0, 0, 1, kWhite, 0, 0}, {4, 4, 0, 1, kWhite, 0, 0}, {0, 4, 0, 1, kWhite, 0, 0}};
  device->SetFVF(kScreenFvf);
  device->BeginScene();
  // Vertices 0 to 3 are declared and only the last index, 4, is outside. The first triangle is
  // valid by itself, but must not be drawn either.
  const std::uint16_t beyond[6] = {0, 1, 2, 0, 2, 4};
  EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, beyond, D3DFMT_INDEX16,
                                                               corners.data(), sizeof(ScreenVertex)));
  // Minimum 1 and count 3 declare vertices 1 to 3. Index 0 exists in the array and is still
  // refused, because the declared range decides.
  const std::uint16_t belowMinimum[6] = {1, 2, 3, 1, 3, 0};
  EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 1, 3, 2, belowMinimum,
                                                               D3DFMT_INDEX16, corners.data(), sizeof(ScreenVertex)));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, beyond, D3DFMT_D16,
                                                               corners.data(), sizeof(ScreenVertex)));
  device->EndScene();
  for (std::uint32_t pixel : device.Pixels()) EXPECT_EQ(kBlack, pixel) << "nothing of a rejected call is drawn";

  const std::uint32_t wide[6] = {1, 2, 3, 1, 3, 4};  // vertices 1..4 of a larger array, 32-bit indices
  std::vector<ScreenVertex> shifted = corners;
  // The blank vertex moves the corners to places 1 to 4. Indices count from the start of the
  // array, without the minimum added: otherwise index 4 would become 5, past the end.
  shifted.insert(shifted.begin(), ScreenVertex{});
  device->BeginScene();
  EXPECT_EQ(D3D_OK, device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 1, 4, 2, wide, D3DFMT_INDEX32, shifted.data(),
                                                   sizeof(ScreenVertex)));
  device->EndScene();
  for (std::uint32_t pixel : device.Pixels()) EXPECT_EQ(kWhite, pixel);
}

TEST(DrawValidation, NonFiniteOrFarOffVerticesDropOnlyTheirPrimitives) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  // 1.0e30 is finite, so a test for NaN and infinity alone would let it through to coordinate
  // conversion.
  for (float bad : {nan, infinity, -infinity, 1.0e30f}) {
    TestDevice device(6, 2);
    device.Prepare2d(kBlack);
    std::vector<ScreenVertex> triangles = {
        {0, 0, 0, 1, kWhite, 0, 0},   {2, 0, 0, 1, kWhite, 0, 0}, {0, 2, 0, 1, kWhite, 0, 0},  // drawn
        {bad, 0, 0, 1, kWhite, 0, 0}, {4, 0, 0, 1, kWhite, 0, 0}, {2, 2, 0, 1, kWhite, 0, 0},  // dropped
        {4, 0, 0, 1, kWhite, 0, 0},   {6, 0, 0, 1, kWhite, 0, 0}, {4, 2, 0, 1, kWhite, 0, 0},  // drawn
    };
    ASSERT_EQ(D3D_OK, device.DrawTriangles(triangles));
    // Pixel centres lie on whole coordinates. The outer triangles each light two pixels in row 0
    // and one in row 1, as centres on the slanted edge are left out; columns 2 and 3 stay black
    // where the middle triangle was dropped.
    EXPECT_EQ("##..##\n#...#.\n", CoverageMap(device.Pixels(), 6, kBlack)) << "bad coordinate " << bad;

    // Through the transform too: such a matrix gives positions outside every target.
    device.ClearTarget(kBlack);
    D3DMATRIX broken = Projection2d(6, 2);
    // This element scales x. No corner of the quad below has x = 0, which 1.0e30 would leave in
    // place.
    broken.m[0][0] = bad;
    device->SetTransform(D3DTS_PROJECTION, &broken);
    ASSERT_EQ(D3D_OK, device.DrawTriangles(SpriteQuad(1, 0, 3, 2, kWhite)));
    EXPECT_EQ("......\n......\n", CoverageMap(device.Pixels(), 6, kBlack)) << "bad matrix " << bad;
  }
}

// A sliver half a million pixels long and a fraction of a pixel thin still covers a pixel centre, and its
// colour changes across it faster than the fixed-point colour planes hold. It must not take the colours of
// the triangle drawn before it.
TEST(DrawValidation, SliverTooSteepForColourPlanesKeepsItsOwnColours) {
  TestDevice device(4, 1);
  device.Prepare2d(0xFF0000FF, false);
  const D3DCOLOR red = 0xFFFF0000;
  // The red triangle must come first, so that stale colours would show as red. At y = 0 the sliver
  // runs from x = -0.03125 to 0.03125, around the centre of pixel 0. Exact interpolation there
  // gives white a weight of one quarter, a grey near 64.
  const std::vector<ScreenVertex> triangles = {
      // Red, over pixels 2 and 3.
      {2, -1, 0, 1, red, 0, 0}, {5, -1, 0, 1, red, 0, 0}, {2, 2, 0, 1, red, 0, 0},
      // Black to white across the sliver, which meets only the centre of pixel 0.
      {-524287.0f, -0.0625f, 0, 1, kBlack, 0, 0},
      {524286.9375f, 0.0625f, 0, 1, kBlack, 0, 0},
      {524287.0625f, 0.0625f, 0, 1, kWhite, 0, 0},
  };
  ASSERT_EQ(D3D_OK, device.DrawTriangles(triangles));
  const std::vector<std::uint32_t> pixels = device.Pixels();
  const Channels sliver = UnpackColor(pixels[0]);
  EXPECT_NE(0xFF0000FFu, pixels[0]) << "the sliver covers pixel 0";
  // Black and white both have equal channels, so any blend of them is grey. The exact level is
  // left open; red or the blue background would fail.
  EXPECT_TRUE(sliver[kRed] == sliver[kGreen] && sliver[kGreen] == sliver[kBlue])
      << "a grey, not " << std::hex << pixels[0];
  EXPECT_EQ(red, pixels[2]);
}

TEST(DrawValidation, NonFiniteTextureCoordinatesReadTexelZero) {
  TestDevice device(2, 1, D3DFMT_A8R8G8B8);
  device.Use2dStates();
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  IDirect3DTexture9* texture = device.MakeTexture(2, 1, {0xFF0000FF, 0xFFFF0000});
  device->SetTexture(0, texture);
  std::vector<ScreenVertex> quad = ScreenQuad(-0.5f, -0.5f, 1.5f, 0.5f, 0xFFFFFFFF);
  // Converting NaN to an integer is undefined in C++, so the sampler has to settle on a texel
  // before that. The two texels differ, which makes a wrong choice visible.
  for (ScreenVertex& v : quad) v.u = std::numeric_limits<float>::quiet_NaN();
  ASSERT_EQ(D3D_OK, device.DrawTriangles(quad));
  EXPECT_EQ((std::vector<std::uint32_t>{0xFF0000FF, 0xFF0000FF}), device.Pixels());
  // Unbinding comes first, so that the Release below gives up the last hold on the texture.
  device->SetTexture(0, nullptr);
  texture->Release();
}

}  // namespace
}  // namespace TS50::video::testing
