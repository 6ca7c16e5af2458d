/*
 * Finds where a mesh's surface turns away from the eye and lays a flat strip along each crossing
 * in pixel space. Build gives each vertex a facing value, ExtractEdges looks for sign changes
 * along triangle edges and joins the two crossing points of a triangle, and EmitQuad projects that
 * segment and widens it. Facing values must be complete before extraction starts. Both steps work
 * in the shared buffers, so a Build by another silhouette overwrites an earlier result.
 */
#include "core/model3d/silhouette.h"

#include <cmath>

#include "core/model3d/silhouette_buffers.h"
#include "core/render/renderer.h"

namespace TS50 {

namespace {

// Room for eight quads (48 vertices) before the first growth.
constexpr int kFirstOutlineCapacity = 50;

TVec3 Position(const TNormalVertex& v) { return {v.x, v.y, v.z}; }

}  // namespace

TSilhouetteView TSilhouetteView::FromRenderer() {
  // The matrices and viewport are copied, so later renderer changes do not reach a silhouette
  // already made.
  const TRenderer* renderer = TRenderer::GetInstance();
  return {renderer->GetWorldMatrix(), renderer->GetViewMatrix(), renderer->GetProjectionMatrix(),
          renderer->GetViewport()};
}

// transform_ reads worldView_, so worldView_ must stay declared before it: members are set in
// declaration order, not in the order of this list.
TSilhouette::TSilhouette(float width, const TColor& color, const TSilhouetteView& view)
    : width_(width),
      worldView_(view.world * view.view),
      transform_(worldView_ * view.projection),
      viewport_(view.viewport),
      color_(TColor32(color).argb) {}

void TSilhouette::EnsureFacingCapacity(uint32_t vertexCount) {
  std::vector<float>& facing = GetSilhouetteBuffers().facing;
  // Old values are dropped rather than copied, since Build rewrites every entry it will read. The
  // extra half spares a reallocation when the next mesh is slightly larger.
  if (facing.size() < vertexCount) facing = std::vector<float>(static_cast<size_t>(vertexCount) * 3 / 2);
}

TColorVertex* TSilhouette::Build(const TNormalVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                                 uint32_t indexCount, int& outVertexCount) {
  outVertexCount = 0;
  EnsureFacingCapacity(vertexCount);
  if (vertexCount == 0 || vertices == nullptr) return nullptr;
  // The view-space origin taken back through world x view is the eye in model space, so vertices
  // and normals can be used untransformed. d points away from the eye, so a negative facing value
  // means the vertex faces it.
  const TVec3 eye = TVec3() * worldView_.Inverse();
  std::vector<float>& facing = GetSilhouetteBuffers().facing;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const TVec3 d = Position(vertices[i]) - eye;
    const float length = d.Length();
    // A vertex at the eye itself faces neither way.
    facing[i] = length == 0.0f ? 0.0f : Dot(d, TVec3(vertices[i].nx, vertices[i].ny, vertices[i].nz)) / length;
  }
  outVertexCount = ExtractEdges(vertices, vertexCount, indices, indexCount);
  // Fetched after extraction, because growing the buffer can move it.
  return GetSilhouetteBuffers().outline.data();
}

int TSilhouette::ExtractEdges(const TNormalVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                              uint32_t indexCount) {
  // Without indices the caller's index count is ignored.
  if (indices == nullptr) indexCount = vertexCount;
  const std::vector<float>& facing = GetSilhouetteBuffers().facing;
  int out = 0;
  for (uint32_t s = 0; s + 2 < indexCount; s += 3) {
    uint32_t corner[3];
    bool inRange = true;
    for (int c = 0; c < 3; ++c) {
      corner[c] = indices ? indices[s + c] : s + c;
      inRange &= corner[c] < vertexCount;
    }
    if (!inRange) continue;
    TVec3 crossings[3];
    int crossingCount = 0;
    for (int e = 0; e < 3; ++e) {
      const uint32_t a = corner[e], b = corner[(e + 1) % 3];
      // Zero counts as facing away. Past this test one value is negative and the other is not, so
      // ea + eb cannot be zero.
      if ((facing[a] >= 0.0f) == (facing[b] >= 0.0f)) continue;
      const float ea = std::fabs(facing[a]), eb = std::fabs(facing[b]);
      // Each end is weighted by the other's distance from zero. With facing -0.25 at a and 0.75 at
      // b, a weighs 0.75 and b 0.25, which puts the crossing a quarter of the way from a.
      crossings[crossingCount++] =
          Position(vertices[a]) * (eb / (ea + eb)) + Position(vertices[b]) * (ea / (ea + eb));
    }
    // Going round three corners the sign changes either twice or not at all. out moves on only for
    // a written quad, so a rejected one leaves no gap.
    if (crossingCount == 2 && EmitQuad(out, crossings[0], crossings[1])) out += 6;
  }
  return out;
}

bool TSilhouette::EmitQuad(int at, const TVec3& p, const TVec3& q) {
  const float vw = static_cast<float>(viewport_.right - viewport_.left);
  const float vh = static_cast<float>(viewport_.bottom - viewport_.top);
  TVec3 screen[2];
  const TVec3* points[2] = {&p, &q};
  for (int i = 0; i < 2; ++i) {
    const TVec4 projected = TVec4(*points[i], 1.0f) * transform_;
    // Written as a negated test so that a w that is not a number is rejected too.
    if (!(projected.w > 0.0f)) return false;
    // Maps -1..1 to pixels with y turned downwards: in an 800 by 600 viewport, 0.5 and 0.5 become
    // x 600 and y 150.
    screen[i] = {(projected.x / projected.w + 1.0f) * 0.5f * vw, (1.0f - projected.y / projected.w) * 0.5f * vh,
                 projected.z / projected.w};
  }
  // The segment turned by a quarter and cut to half the width, so the strip reaches equally far to
  // both sides. For a segment along x and width 4, n is (0, 2).
  TVec3 n(-(screen[1].y - screen[0].y), screen[1].x - screen[0].x, 0.0f);
  n.Normalize();
  n *= width_ * 0.5f;

  // Must come before the data pointer is taken, as it may reallocate.
  EnsureVertexCapacity(at + 6);
  // Two triangles sharing the diagonal from screen[0] - n to screen[1] + n.
  const TVec3 corners[6] = {screen[0] - n, screen[0] + n, screen[1] + n, screen[1] + n, screen[1] - n, screen[0] - n};
  TColorVertex* out = GetSilhouetteBuffers().outline.data() + at;
  for (int i = 0; i < 6; ++i) out[i] = {corners[i].x, corners[i].y, corners[i].z, color_, 0.0f, 0.0f};
  return true;
}

void TSilhouette::EnsureVertexCapacity(int count) {
  std::vector<TColorVertex>& outline = GetSilhouetteBuffers().outline;
  const int capacity = static_cast<int>(outline.size());
  if (capacity == 0) {
    outline.resize(kFirstOutlineCapacity);
    InitVertices(0, kFirstOutlineCapacity);
  }
  // Growth is by half beyond the need: the ninth quad asks for 54 vertices, which exceeds 50, and
  // the buffer becomes 81.
  if (count >= static_cast<int>(outline.size())) {
    const int old = static_cast<int>(outline.size());
    outline.resize(static_cast<size_t>(count) * 3 / 2);
    InitVertices(old, static_cast<int>(outline.size()));
  }
}

void TSilhouette::InitVertices(int from, int to) {
  TColorVertex* outline = GetSilhouetteBuffers().outline.data();
  for (int i = from; i < to; ++i) outline[i] = {0.0f, 0.0f, 0.0f, color_, 0.0f, 0.0f};
}

}  // namespace TS50
