/*
 * Walks the primitives of a draw call and hands each to a specialised path first where one may
 * apply, else to the general rasteriser. DrawPrimitives wraps the vertex and subset pointers in
 * VertexSource and PrimitiveSequence, then dispatches on the primitive type. DrawTriangles looks
 * one triangle ahead, because two neighbours may form a rectangle that can be drawn at once; a
 * triangle without a partner waits as pending until its successor is known. Whatever is pending
 * must be drawn before the function moves past it, so that submission order is kept.
 */
#include "sys/video/software/raster/rasteriser.h"

#include "sys/video/software/raster/fast_paths.h"
#include "sys/video/software/raster/line_raster.h"
#include "sys/video/software/raster/primitive_assembly.h"
#include "sys/video/software/raster/triangle_raster.h"
#include "sys/video/software/raster/triangle_setup.h"

namespace TS50::video {

namespace {

// Looks vertices up by position in the sequence. Varyings are stored by vertex number, so a
// position has to pass through VertexAt before it indexes them.
struct VertexSource {
  const ScreenVertex* vertices;
  const std::uint32_t* indices;
  const Varyings* varyings;  // by vertex, in draws with programs

  std::uint32_t VertexAt(std::uint32_t position) const { return indices != nullptr ? indices[position] : position; }
  const ScreenVertex& operator[](std::uint32_t position) const { return vertices[VertexAt(position)]; }
};

// The primitive numbers a draw call works through, and whether each counts in the statistics.
struct PrimitiveSequence {
  // Ignored when a subset is given; the subset's own count then sets the length.
  std::uint32_t count;
  const PrimitiveSubset* subset;

  std::uint32_t size() const { return subset != nullptr ? subset->count : count; }
  std::uint32_t operator[](std::uint32_t position) const {
    return subset != nullptr ? subset->primitives[position] : position;
  }
  // Takes a primitive number, not a position: firstBand is indexed by primitive. A primitive drawn
  // in bands 2 and 3 with firstBand 2 is counted in band 2 alone.
  bool Counts(std::uint32_t primitive) const {
    return subset == nullptr || subset->firstBand[primitive] == subset->band;
  }
};

// Culling for the wireframe and point fill modes, which draw no interior.
bool IsCulled(const DrawSetup& draw, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
              bool reverseWinding) {
  // Twice the signed area; with y growing downwards, positive means clockwise on screen: (0,0),
  // (1,0), (0,1) gives +1. A zero area is culled in neither mode, so a collapsed triangle still
  // gets its outline.
  const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  const double winding = reverseWinding ? -area : area;
  const DWORD cull = draw.raster.cullMode;
  return (cull == D3DCULL_CW && winding > 0.0) || (cull == D3DCULL_CCW && winding < 0.0);
}

void DrawTriangleOutline(const DrawSetup& draw, const ScreenVertex* v[3], const TriangleVertices& tri) {
  // One unusable vertex drops the whole triangle, where drawing the edges separately would leave
  // the side between the two valid vertices.
  if (!v[0]->valid || !v[1]->valid || !v[2]->valid) return;
  if (IsCulled(draw, *v[0], *v[1], *v[2], tri.reverseWinding)) return;
  const ScreenVertex& flat = *v[tri.provoking];
  if (draw.raster.fillMode == D3DFILL_POINT) {
    for (int i = 0; i < 3; ++i) RasterizePoint(draw, *v[i]);
    return;
  }
  for (int i = 0; i < 3; ++i) RasterizeLine(draw, *v[i], *v[(i + 1) % 3], flat);
}

void DrawTriangles(const DrawSetup& draw, D3DPRIMITIVETYPE type, const PrimitiveSequence& sequence,
                   const VertexSource& source, RasterStatistics* statistics) {
  // Wireframe and point modes draw each triangle alone, with no pairing and no entry in the
  // statistics.
  if (draw.raster.fillMode != D3DFILL_SOLID) {
    for (std::uint32_t position = 0; position < sequence.size(); ++position) {
      const TriangleVertices tri = TriangleAt(type, sequence[position]);
      const ScreenVertex* v[3] = {&source[tri.v[0]], &source[tri.v[1]], &source[tri.v[2]]};
      DrawTriangleOutline(draw, v, tri);
    }
    return;
  }
  FastPaths fastPaths(draw);
  RasterStatistics unseen;  // what primitives counted in another band add up to
  auto drawSingle = [&](const TriangleSetup& setup, bool counts) {
    RasterStatistics& tally = counts ? *statistics : unseen;
    // Comes before the triangle is drawn, so that fills still waiting in fastPaths reach the
    // target ahead of it.
    fastPaths.WriteWaitingFills();
    if (fastPaths.TryDrawTriangle(setup)) {
      ++tally.fastTriangles;
      return;
    }
    RasterizeTriangle(draw, setup);
    ++tally.generalTriangles;
  };
  // Two setups in turn: a triangle that does not pair with its predecessor may pair with its successor.
  TriangleSetup setups[2];
  // Points at the slot in setups that holds the undrawn predecessor, or is null; current takes the
  // other slot, so setting up a triangle never overwrites the pending one.
  TriangleSetup* pending = nullptr;
  bool pendingCounts = false;
  for (std::uint32_t position = 0; position < sequence.size(); ++position) {
    TriangleSetup* current = pending == &setups[0] ? &setups[1] : &setups[0];
    const std::uint32_t k = sequence[position];
    const bool counts = sequence.Counts(k);
    const TriangleVertices tri = TriangleAt(type, k);
    // A triangle that would be set up with nothing pending pairs with its successor first: offered as a
    // rectangle straight from the vertices, the pair skips both set-ups.
    if (pending == nullptr && fastPaths.Enabled() && position + 1 < sequence.size()) {
      // The successor is the next entry of the sequence, which in a subset need not be the next
      // primitive number.
      const TriangleVertices next = TriangleAt(type, sequence[position + 1]);
      const QuadTriangle first{{&source[tri.v[0]], &source[tri.v[1]], &source[tri.v[2]]}, tri.provoking,
                               tri.reverseWinding};
      const QuadTriangle second{{&source[next.v[0]], &source[next.v[1]], &source[next.v[2]]}, next.provoking,
                                next.reverseWinding};
      const QuadOutcome outcome = fastPaths.TryDrawQuad(first, second);
      // Any other outcome settles both triangles, so the successor is skipped too. The pair is
      // counted once, under its first triangle, and only if it was really drawn.
      if (outcome != QuadOutcome::kNotARectangle) {
        if (outcome == QuadOutcome::kDrawn && counts) ++statistics->fastRectangles;
        ++position;
        continue;
      }
    }
    const Varyings* varyings[3] = {};
    if (source.varyings != nullptr) {
      for (int i = 0; i < 3; ++i) varyings[i] = &source.varyings[source.VertexAt(tri.v[i])];
    }
    if (!SetupTriangle(draw, source[tri.v[0]], source[tri.v[1]], source[tri.v[2]], tri.provoking, tri.reverseWinding,
                       current, source.varyings != nullptr ? varyings : nullptr)) {
      // The current triangle yields nothing to draw. The pending one is drawn now, so it never
      // pairs across the gap.
      if (pending != nullptr) drawSingle(*pending, pendingCounts);
      pending = nullptr;
      continue;
    }
    // The pair counts as one rectangle under its first triangle's band, and neither triangle stays
    // pending.
    if (pending != nullptr && fastPaths.TryDrawRectangle(*pending, *current)) {
      if (pendingCounts) ++statistics->fastRectangles;
      pending = nullptr;
      continue;
    }
    // No rectangle: the older triangle is drawn alone and the current one waits for its own
    // successor.
    if (pending != nullptr) drawSingle(*pending, pendingCounts);
    pending = current;
    pendingCounts = counts;
    // Without fast paths no pair can form, so waiting would serve no purpose.
    if (!fastPaths.Enabled()) {
      drawSingle(*pending, pendingCounts);
      pending = nullptr;
    }
  }
  // The last triangle has no successor to trigger its drawing, and fills may still be waiting
  // after it.
  if (pending != nullptr) drawSingle(*pending, pendingCounts);
  fastPaths.WriteWaitingFills();
}

}  // namespace

void DrawPrimitives(const DrawSetup& draw, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                    const ScreenVertex* vertices, const std::uint32_t* indices, RasterStatistics* statistics,
                    const PrimitiveSubset* subset, const Varyings* varyings) {
  const VertexSource source{vertices, indices, varyings};
  // Pixel programs shade filled triangles only.
  if (draw.pixel.program != nullptr &&
      (varyings == nullptr || draw.raster.fillMode != D3DFILL_SOLID || type == D3DPT_POINTLIST ||
       type == D3DPT_LINELIST || type == D3DPT_LINESTRIP)) {
    return;
  }
  const PrimitiveSequence sequence{primitiveCount, subset};
  switch (type) {
    case D3DPT_POINTLIST:
      for (std::uint32_t position = 0; position < sequence.size(); ++position) {
        RasterizePoint(draw, source[sequence[position]]);
      }
      break;
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP: {
      FastPaths fastPaths(draw);
      for (std::uint32_t position = 0; position < sequence.size(); ++position) {
        std::uint32_t from, to;
        LineAt(type, sequence[position], &from, &to);
        // The first vertex of each line supplies the flat colour, here and in RasterizeLine. Lines
        // drawn by the general path enter no counter.
        if (fastPaths.TryDrawSpanLine(source[from], source[to], source[from])) {
          if (sequence.Counts(sequence[position])) ++statistics->fastSpans;
          continue;
        }
        RasterizeLine(draw, source[from], source[to], source[from]);
      }
      break;
    }
    case D3DPT_TRIANGLELIST:
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      DrawTriangles(draw, type, sequence, source, statistics);
      break;
    default:
      break;
  }
}

}  // namespace TS50::video
