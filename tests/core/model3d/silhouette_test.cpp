// Silhouette outlines seen from the origin through plain transforms: the ring around a sphere, which
// triangles give strips, strip widths, buffer growth, bad indices and points behind the eye.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "core/model3d/silhouette.h"
#include "core/model3d/silhouette_buffers.h"

namespace TS50 {
namespace {

constexpr float kWidth = 4.0f;

// The identity transforms over a 100 x 100 viewport: x and y from -1..1 map to 0..100 pixels.
TSilhouetteView FlatView() { return {TMat4(), TMat4(), TMat4(), TRect(0, 0, 100, 100)}; }

TNormalVertex Vertex(const TVec3& p, const TVec3& n) { return {p.x, p.y, p.z, n.x, n.y, n.z, 0.0f, 0.0f}; }

// A triangle around (0, 0, z) whose apex faces away from the origin and whose base corners face it
// with the same strength, so the silhouette crosses the middle of both sides: a segment along the
// direction `angle` (radians) through the centre, of length 0.5.
std::vector<TNormalVertex> CrossingTriangle(float angle, float z = 5.0f) {
  const TVec3 along(std::cos(angle), std::sin(angle), 0.0f), up(-along.y, along.x, 0.0f), centre(0, 0, z);
  const TVec3 corners[3] = {centre + 0.5f * up, centre - 0.5f * up - 0.5f * along, centre - 0.5f * up + 0.5f * along};
  std::vector<TNormalVertex> vertices;
  for (int i = 0; i < 3; ++i) {
    TVec3 n = corners[i];
    n.Normalize();
    vertices.push_back(Vertex(corners[i], i == 0 ? n : -n));
  }
  return vertices;
}

TVec3 Point(const TColorVertex& v) { return {v.x, v.y, v.z}; }

class Silhouette : public testing::Test {
 protected:
  void SetUp() override { FreeSilhouetteBuffers(); }
  void TearDown() override { FreeSilhouetteBuffers(); }

  // Outline vertices of the mesh (a list when indices is empty).
  std::vector<TColorVertex> Outline(const std::vector<TNormalVertex>& vertices, const std::vector<uint16_t>& indices = {},
                                    const TSilhouetteView& view = FlatView(), TColor colour = {1, 0, 0, 1}) {
    TSilhouette silhouette(kWidth, colour, view);
    int count = -1;
    const TColorVertex* out =
        silhouette.Build(vertices.data(), static_cast<uint32_t>(vertices.size()), indices.empty() ? nullptr : indices.data(),
                         static_cast<uint32_t>(indices.size()), count);
    EXPECT_EQ(count % 6, 0);
    if (count == 0) return {};
    EXPECT_NE(out, nullptr);
    return std::vector<TColorVertex>(out, out + count);
  }
};

TEST_F(Silhouette, ASphereGivesOneClosedRing) {
  // Outward normals; the sphere sits off the axis so the silhouette passes through no vertex.
  const TVec3 centre(0.3f, 0.2f, 5.0f);
  constexpr int kRings = 13, kSegments = 17;
  std::vector<TNormalVertex> vertices;
  for (int r = 0; r <= kRings; ++r) {
    for (int s = 0; s < kSegments; ++s) {
      const float theta = std::numbers::pi_v<float> * r / kRings, phi = 2 * std::numbers::pi_v<float> * s / kSegments;
      const TVec3 n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
      vertices.push_back(Vertex(centre + n, n));
    }
  }
  std::vector<uint16_t> indices;
  for (int r = 0; r < kRings; ++r) {
    for (int s = 0; s < kSegments; ++s) {
      const auto at = [&](int ring, int segment) { return static_cast<uint16_t>(ring * kSegments + segment % kSegments); };
      for (uint16_t i : {at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s), at(r + 1, s + 1), at(r, s + 1)})
        indices.push_back(i);
    }
  }
  const std::vector<TColorVertex> outline = Outline(vertices, indices);
  ASSERT_GT(outline.size(), 6u * 8);

  // Each quad runs from P (between its vertices 0 and 1) to Q (between 2 and 4). Every crossing point
  // must end exactly two segments, and the segments must form one cycle.
  const auto key = [](const TVec3& p) { return std::make_pair(std::lround(p.x * 1000), std::lround(p.y * 1000)); };
  std::map<std::pair<long, long>, std::vector<int>> ends;
  const int quads = static_cast<int>(outline.size() / 6);
  for (int q = 0; q < quads; ++q) {
    const TColorVertex* v = &outline[6 * q];
    ends[key(0.5f * (Point(v[0]) + Point(v[1])))].push_back(q);
    ends[key(0.5f * (Point(v[2]) + Point(v[4])))].push_back(q);
  }
  EXPECT_EQ(static_cast<int>(ends.size()), quads);
  for (const auto& [point, segments] : ends) EXPECT_EQ(segments.size(), 2u) << point.first << "," << point.second;

  std::vector<std::vector<int>> neighbours(quads);
  for (const auto& [point, segments] : ends)
    if (segments.size() == 2) neighbours[segments[0]].push_back(segments[1]), neighbours[segments[1]].push_back(segments[0]);
  std::vector<bool> seen(quads);
  std::vector<int> stack = {0};
  int reached = 0;
  while (!stack.empty()) {
    const int q = stack.back();
    stack.pop_back();
    if (seen[q]) continue;
    seen[q] = true;
    ++reached;
    for (int next : neighbours[q]) stack.push_back(next);
  }
  EXPECT_EQ(reached, quads);
}

TEST_F(Silhouette, OnlyTrianglesTheSilhouetteCrossesGiveStrips) {
  const TVec3 a(0, 0.5f, 5), b(-0.5f, -0.5f, 5), c(0.5f, -0.5f, 5), toward(0, 0, -1), away(0, 0, 1), side(1, 0, 0);
  struct Case {
    const char* name;
    TVec3 normals[3];
    size_t vertices;
  };
  for (const Case& c_ : {Case{"all facing the eye", {toward, toward, toward}, 0},
                         Case{"all facing away", {away, away, away}, 0},
                         // The corner at (0, 0, 5) sees the eye edge-on: facing exactly 0 counts as away.
                         Case{"a corner at facing 0", {side, toward, toward}, 6},
                         Case{"crossed", {away, toward, toward}, 6}}) {
    SCOPED_TRACE(c_.name);
    const TVec3 first = c_.normals[0] == side ? TVec3(0, 0, 5) : a;
    EXPECT_EQ(Outline({Vertex(first, c_.normals[0]), Vertex(b, c_.normals[1]), Vertex(c, c_.normals[2])}).size(),
              c_.vertices);
  }
}

TEST_F(Silhouette, StripsHaveTheWidthAcrossTheSegment) {
  for (float angle : {0.0f, std::numbers::pi_v<float> / 4, 1.0f}) {
    SCOPED_TRACE(angle);
    const std::vector<TColorVertex> quad = Outline(CrossingTriangle(angle));
    ASSERT_EQ(quad.size(), 6u);
    const TVec3 across = Point(quad[1]) - Point(quad[0]);
    const TVec3 along = Point(quad[2]) - Point(quad[1]);
    EXPECT_NEAR(across.Length(), kWidth, 1e-4f);
    EXPECT_NEAR(Dot(across, along), 0.0f, 1e-3f);
    // 0.5 units long, at 50 pixels a unit; y grows downwards on the screen.
    EXPECT_NEAR(along.Length(), 25.0f, 1e-3f);
    EXPECT_NEAR(std::atan2(-along.y, along.x), angle, 1e-4f);
    EXPECT_NEAR(quad[0].z, 5.0f, 1e-5f);
    for (const TColorVertex& v : quad) EXPECT_EQ(v.color, 0xFFFF0000u);
  }
  const std::vector<TColorVertex> horizontal = Outline(CrossingTriangle(0.0f));
  EXPECT_NEAR(horizontal[1].y - horizontal[0].y, kWidth, 1e-4f);
  EXPECT_NEAR(0.5f * (horizontal[0].y + horizontal[1].y), 50.0f, 1e-4f);
}

TEST_F(Silhouette, BuffersGrowByHalfAgainOverTheNeed) {
  std::vector<TNormalVertex> vertices;
  for (int i = 0; i < 9; ++i)
    for (const TNormalVertex& v : CrossingTriangle(0.1f * i)) vertices.push_back(v);
  EXPECT_EQ(Outline(vertices).size(), 54u);
  EXPECT_EQ(GetSilhouetteBuffers().outline.size(), 81u);  // 54 requested
  EXPECT_EQ(GetSilhouetteBuffers().facing.size(), 40u);   // 27 vertices

  // A second silhouette reuses the buffers and shows its own colour.
  const std::vector<TColorVertex> blue = Outline(CrossingTriangle(0.0f), {}, FlatView(), {0, 0, 1, 1});
  ASSERT_EQ(blue.size(), 6u);
  EXPECT_EQ(blue[0].color, 0xFF0000FFu);
  EXPECT_EQ(GetSilhouetteBuffers().outline.size(), 81u);
}

TEST_F(Silhouette, BadIndicesAndPointsBehindTheEyeGiveNoStrip) {
  const std::vector<TNormalVertex> triangle = CrossingTriangle(0.0f);
  EXPECT_EQ(Outline(triangle, {0, 1, 2}).size(), 6u);
  // A triangle with an index past the vertices, then a triangle cut short: neither is read.
  EXPECT_EQ(Outline(triangle, {0, 1, 2, 0, 1, 3, 2, 1}).size(), 6u);
  EXPECT_EQ(Outline(triangle, {0, 1}).size(), 0u);
  EXPECT_EQ(Outline({}, {}).size(), 0u);

  // A projection with w = z: the same triangle behind the eye (z < 0) gives no strip.
  TSilhouetteView perspective = FlatView();
  perspective.projection[2].w = 1.0f;
  perspective.projection[3].w = 0.0f;
  EXPECT_EQ(Outline(CrossingTriangle(0.0f, 5.0f), {}, perspective).size(), 6u);
  EXPECT_EQ(Outline(CrossingTriangle(0.0f, -5.0f), {}, perspective).size(), 0u);
}

}  // namespace
}  // namespace TS50
